// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/attachment_filter.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pw::extract {
namespace {

struct GlobCase {
  std::string name;
  std::string glob;
  bool matches;
};

TEST(AttachmentFilterTest, GlobsMatchWholeNamesIgnoringCase) {
  // A glob must cover the whole name, so *.pdf refuses report.pdf.exe. Case is ignored beyond
  // ASCII too, as the accented and Cyrillic pairs show. A ? takes one code point, or one byte
  // where the name is not UTF-8, and brackets are plain. An empty glob matches nothing, while *
  // matches the empty name. The long run of a against eight stars must finish and say false.
  const std::vector<GlobCase> cases = {
      {"report.pdf", "*.pdf", true},
      {"REPORT.PDF", "*.pdf", true},
      {"report.pdf.exe", "*.pdf", false},
      {"report.pdf", "report.???", true},
      {"report.pdfx", "report.???", false},
      {"a.b.c", "*.*.*", true},
      {"abc", "a*b*c*", true},
      {"ac", "a*b*c", false},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*c", false},
      {"", "*", true},
      {"", "?", false},
      {"x", "", false},
      {"R\xC3\x89SUM\xC3\x89.docx", "*r\xC3\xA9sum\xC3\xA9*", true}, // É é
      {"\xD0\x9E\xD0\xA2\xD0\xA7\xD0\x81\xD0\xA2.txt", "\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82.*",
       true},                          // ОТЧЁТ / отчёт
      {"\xC3\xA9.txt", "?.txt", true}, // "?" is one character, not one byte
      {"\xE9.txt", "?.txt", true},     // not UTF-8: one byte, one character
      {"[a].txt", "[a].txt", true},    // brackets are plain characters
  };
  for (const GlobCase& c : cases) {
    SCOPED_TRACE(c.name + " ~ " + c.glob);
    EXPECT_EQ(MatchesGlob(c.name, c.glob), c.matches);
  }
}

struct SizeCase {
  std::string text;
  std::uint64_t bytes;
};

TEST(AttachmentFilterTest, SizesTakeBinarySuffixes) {
  // K, M and G in either case multiply by 2^10, 2^20 and 2^30. 17179869183G is the largest G count
  // that fits: 17179869183 × 2^30 = 2^64 − 2^30. The plain maximum is 2^64 − 1.
  const std::vector<SizeCase> cases = {
      {"0", 0},
      {"1500", 1500},
      {"10K", 10240},
      {"10k", 10240},
      {"3M", 3ULL << 20},
      {"2g", 2ULL << 30},
      {"17179869183G", 17179869183ULL << 30},
      {"18446744073709551615", 18446744073709551615ULL},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseByteSize(c.text), c.bytes);
  }
}

TEST(AttachmentFilterTest, SizeErrorsNameTheToken) {
  // Each text must throw FilterError carrying the whole input as its token: no sign, space,
  // fraction, unit after the suffix or T, and no value past 2^64 − 1 in either form.
  for (const std::string text :
       {"", "K", "10KB", "1.5M", "-1", "+1", " 1", "1 ", "10T", "18446744073709551616", "17179869184G"}) {
    SCOPED_TRACE(text);
    try {
      ParseByteSize(text);
      ADD_FAILURE() << "parsed";
    } catch (const FilterError& error) {
      EXPECT_EQ(error.token(), text);
    }
  }
}

struct RefusalCase {
  std::string name;
  std::uint64_t size;
  std::string refusedBy; ///< the option the reason names; empty: saved
};

TEST(AttachmentFilterTest, RefusalsNameTheOptionThatLeftItOut) {
  // A default filter refuses nothing; an empty reason means the attachment is saved.
  EXPECT_EQ(AttachmentFilter{}.NameRefusal("anything"), "");
  EXPECT_EQ(AttachmentFilter{}.SizeRefusal(0), "");

  // Both size bounds are inclusive: 1024 and 4096 pass, 1023 and 4097 do not. A name must match an
  // --only glob and no --exclude glob. Draft-a.pdf matches *.pdf, yet draft* leaves it out with
  // case ignored.
  const AttachmentFilter filter{.only = {"*.pdf", "*.docx"}, .exclude = {"draft*"}, .minSize = 1024, .maxSize = 4096};
  const std::vector<RefusalCase> cases = {
      {"a.pdf", 2000, ""},           {"A.DOCX", 2000, ""},
      {"a.png", 2000, "--only"},     {"Draft-a.pdf", 2000, "--exclude draft*"},
      {"a.pdf", 1023, "--min-size"}, {"a.pdf", 1024, ""},
      {"a.pdf", 4096, ""},           {"a.pdf", 4097, "--max-size"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name + " " + std::to_string(c.size));
    // Each case fails at most one of the two checks, so joining both reasons and searching for the
    // option is enough.
    const std::string reason = filter.NameRefusal(c.name) + filter.SizeRefusal(c.size);
    if (c.refusedBy.empty()) {
      EXPECT_EQ(reason, "");
    } else {
      EXPECT_NE(reason.find(c.refusedBy), std::string::npos) << reason;
    }
  }

  const AttachmentFilter excludeOnly{.exclude = {"*.png", "*.gif"}};
  EXPECT_EQ(excludeOnly.NameRefusal("a.pdf"), "");
  // With no --only list every name passes unless excluded. The reason quotes the glob as given,
  // not the name's case.
  EXPECT_EQ(excludeOnly.NameRefusal("logo.GIF"), "left out by --exclude *.gif");
}

} // namespace
} // namespace pw::extract
