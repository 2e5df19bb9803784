// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mime/cid_references.h"

#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

namespace pw::extract::mime {
namespace {

// Tests the cid: helpers. AddCidReferences scans HTML for cid: URLs in any letter case and adds
// each decoded id to a set, and ContentIdOf reduces a Content-ID value to the id it is compared
// with. In the table an id ends at its closing quote, at a blank or '>' when unquoted, or at ')'
// in a CSS url. Valid percent escapes are decoded and others are kept as written, and outer angle
// brackets and blanks are removed. Empty ids, other schemes, an unclosed quote and ids longer than
// kLongestCidUrl add nothing.
struct ReferenceCase {
  const char* name;
  std::string html;
  std::unordered_set<std::string> ids;
};

TEST(CidReferencesTest, ReadsTheIdsHtmlNames) {
  const std::vector<ReferenceCase> cases = {
      {"DoubleQuoted", R"(<img src="cid:logo@x">)", {"logo@x"}},
      {"SingleQuotedUpperCase", R"(<img src='CID:logo@x'>)", {"logo@x"}},
      {"MixedCase", R"(<img src="Cid:logo@x">)", {"logo@x"}},
      {"PercentEncoded", R"(<img src='cid:logo%40x%2Epng'>)", {"logo@x.png"}},
      {"BadPercentKeptAsWritten", R"(<img src="cid:a%4gb%">)", {"a%4gb%"}},
      {"AngleBrackets", R"(<img src="cid:<logo@x>">)", {"logo@x"}},
      {"EncodedAngleBrackets", R"(<img src="cid:%3Clogo@x%3E">)", {"logo@x"}},
      {"Unquoted", "<img src=cid:logo@x alt=logo>", {"logo@x"}},
      {"UnquotedAtTagEnd", "<img src=cid:logo@x>", {"logo@x"}},
      {"CssUrl", "<td style=\"background:url(cid:bg@x)\">", {"bg@x"}},
      {"CssQuotedUrl", "<td style=\"background:url('cid:bg@x')\">", {"bg@x"}},
      {"BlanksInsideQuotes", "<img src=\" cid:logo@x \">", {"logo@x"}},
      {"SeveralAcrossLines", "<img src=\"cid:a@x\">\r\n<img\r\nsrc=\"cid:b@x\"><img src=\"cid:a@x\">", {"a@x", "b@x"}},
      {"AtTheVeryEnd", "see cid:last@x", {"last@x"}},
      {"InsideAnotherUrlIsNone", "<img src=cid:a@x=cid:b@x>", {"a@x=cid:b@x"}},
      {"QuotedUrlAfterAnOpenQuote", "<img src='cid:a@x\" src=\"cid:b@x\">", {"b@x"}},
      {"OtherSchemeEndingInCid", R"(<a href="acid:a@x">x</a><a href="x-cid:b@x">)", {}},
      {"OtherSchemes", R"(<img src="http://example.org/cid:a@x"><img src="mid:m@x">)", {}},
      {"EmptyUrl", R"(<img src="cid:"><img src="cid:<>">cid:)", {}},
      {"QuoteNeverCloses", "<img src=\"cid:logo@x", {}},
      {"NoReference", "<p>Hello</p>", {}},
  };
  for (const ReferenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unordered_set<std::string> ids;
    AddCidReferences(c.html, ids);
    EXPECT_EQ(ids, c.ids);
  }
}

TEST(CidReferencesTest, AUrlRunningOnPastTheBoundIsNone) {
  // An id of exactly kLongestCidUrl bytes is kept, and one byte more drops it.
  const std::string longest(kLongestCidUrl, 'a');
  // The empty quote string covers the unquoted form.
  for (const char* quote : {"\"", ""}) {
    SCOPED_TRACE(quote);
    std::unordered_set<std::string> ids;
    AddCidReferences(std::string("<img src=") + quote + "cid:" + longest + quote + ">", ids);
    EXPECT_EQ(ids, std::unordered_set<std::string>{longest});
    ids.clear();
    AddCidReferences(std::string("<img src=") + quote + "cid:" + longest + "a" + quote + ">", ids);
    EXPECT_TRUE(ids.empty());
  }
}

TEST(CidReferencesTest, AnyBytesAreReadWithoutFault) {
  std::string bytes;
  // The bytes are (i * 131) % 256; 131 is odd, so every byte value occurs. A bare or quoted cid:
  // marker, the quoted one ending in '%', is added every 97 bytes.
  for (int i = 0; i < 4096; ++i) {
    bytes += static_cast<char>((i * 131) % 256);
    if (i % 97 == 0) {
      bytes += i % 2 == 0 ? "cid:" : "\"CID:%";
    }
  }
  std::unordered_set<std::string> ids;
  AddCidReferences(bytes, ids);
  // Only the shape of what was found is checked: no id is empty and none is past the bound.
  for (const std::string& id : ids) {
    EXPECT_FALSE(id.empty());
    EXPECT_LE(id.size(), kLongestCidUrl);
  }
}

struct ContentIdCase {
  std::string raw;
  std::string id;
};

TEST(CidReferencesTest, AContentIdIsComparedWithoutItsBrackets) {
  // Leading blanks and folded line breaks, a trailing comment and the angle brackets are dropped,
  // and a missing closing bracket is accepted.
  const std::vector<ContentIdCase> cases = {
      {" <logo@x>", "logo@x"},
      {"<logo@x> (the logo)", "logo@x"},
      {"\r\n <logo@x>", "logo@x"},
      {"logo@x", "logo@x"},
      {"  logo@x  ", "logo@x"},
      {"<logo@x", "logo@x"},
      {"<>", ""},
      {"", ""},
  };
  for (const ContentIdCase& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(ContentIdOf(c.raw), c.id);
  }
}

} // namespace
} // namespace pw::extract::mime
