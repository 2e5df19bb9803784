// SPDX-License-Identifier: GPL-3.0-or-later
// A message of plain form is read without GMime's object tree. Whatever it
// gives must be exactly what GMime's reading gives: every message here is
// read both ways and compared, attachment by attachment and byte by byte.
#include "extract/mime/message_object.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/message_description.h"

namespace pw::extract::mime {
namespace {

namespace fs = std::filesystem;

/// Loads `text` both ways; true when it was read plainly. Fails the test
/// when the two readings differ.
bool ExpectBothReadingsAgree(const std::string& text, const std::string& label) {
  // plain uses the default reading, which may take the plain path. gmime is held to GMime's object
  // tree, so it must never report a plain reading.
  MessageObject plain;
  MessageObject gmime(MessageObject::Reading::GMimeOnly);
  plain.LoadFromText(text, label);
  gmime.LoadFromText(text, label);
  EXPECT_FALSE(gmime.ReadPlainly());
  // DescribeMessage turns each reading into comparable text, so any difference in attachments or
  // their bytes fails here, with the label shown.
  EXPECT_EQ(test::DescribeMessage(plain), test::DescribeMessage(gmime)) << label;
  // Agreement is checked whatever the form; only the return value tells whether the plain path was
  // taken.
  return plain.ReadPlainly();
}

std::string ReadFile(const fs::path& path) {
  // Binary mode keeps CR bytes as they are in the file, and both readings must see them that way.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// How many of the messages under `folder` were read plainly; each is
/// compared with GMime's reading on the way.
int CompareEveryMessageUnder(const fs::path& folder) {
  int plain = 0;
  // Walks the folder recursively and takes only regular .eml files. A disagreement fails the test
  // through EXPECT, but the walk goes on, so one run reports every differing message.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() == ".eml") {
      plain += ExpectBothReadingsAgree(ReadFile(entry.path()), entry.path().string()) ? 1 : 0;
    }
  }
  return plain;
}

TEST(PlainReadingTest, AgreesWithGMimeOnEveryFixtureMessage) {
  // Every fixture under PW_TEST_DATA_DIR must agree, and at least 10 of them must also be read
  // plainly.
  const int plain = CompareEveryMessageUnder(fs::path(PW_TEST_DATA_DIR));
  // Most fixtures are odd on purpose, but the plain ones must be taken.
  EXPECT_GE(plain, 10);
}

TEST(PlainReadingTest, AgreesWithGMimeOnTheRealWorldCorpus) {
  // The corpus sits beside the test data. When its folder is absent the test is skipped rather
  // than failed, and GTEST_SKIP leaves the test body at that point.
  const fs::path corpus = fs::path(PW_TEST_DATA_DIR) / "../../../shared/corpus/realworld";
  if (!fs::is_directory(corpus)) {
    GTEST_SKIP() << "no real-world corpus at " << corpus;
  }
  // Besides agreeing, at least 100 corpus messages must take the plain path.
  EXPECT_GE(CompareEveryMessageUnder(corpus), 100);
}

// One message text, with the plain flag it must come back with.
struct FormCase {
  std::string label;
  std::string text;
  bool plain; ///< read without GMime's tree
};

class PlainFormTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(PlainFormTest, IsReadPlainlyOnlyWhenItsFormLeavesNoDoubtAndAgreesWithGMime) {
  const FormCase& form = GetParam();
  // Two checks in one: the readings agree, and the plain path is taken exactly when form.plain
  // says so.
  EXPECT_EQ(ExpectBothReadingsAgree(form.text, form.label), form.plain) << form.label;
}

// Headers with LF breaks and boundary b1, shared by many of the cases below.
const std::string kMixedHead =
    "From: Ada <ada@example.org>\nSubject: Files\nContent-Type: multipart/mixed; boundary=\"b1\"\n\n";

// The plain forms are LF or CRLF throughout, including a folded header, nesting, empty bodies, a
// single part, quoted-printable with an RFC 2231 name, uuencode in text, cut-off Base64, and a
// part without headers. Each false case adds one doubt: mixed line ends, a blank after a
// delimiter, a header line without a colon, an unclosed multipart, an attached message, an outer
// delimiter inside an inner part, a reused boundary, a boundary in RFC 2231 form, a doubled
// Content-Type, eight-bit header bytes, a delimiter deep in a long line, or text after a close
// delimiter.
const FormCase kForms[] = {
    {"lf-multipart",
     kMixedHead + "--b1\nContent-Type: text/plain\n\nHello.\n--b1\nContent-Type: application/pdf; name=\"a.pdf\"\n"
                  "Content-Transfer-Encoding: base64\n\nJVBERi0x\n--b1--\n",
     true},
    {"crlf-nested-inline-image",
     "Subject: x\r\nContent-Type: multipart/related;\r\n\tboundary=outer\r\n\r\npreamble\r\n--outer\r\n"
     "Content-Type: multipart/alternative; boundary=\"inner\"\r\n\r\n--inner\r\nContent-Type: text/plain\r\n\r\nhi\r\n"
     "--inner\r\nContent-Type: text/html\r\n\r\n<img src=\"cid:logo@x\">\r\n--inner--\r\n--outer\r\n"
     "Content-Type: image/png; name=logo.png\r\nContent-ID: <logo@x>\r\nContent-Disposition: inline\r\n"
     "Content-Transfer-Encoding: base64\r\n\r\niVBORw0KGgo=\r\n--outer--\r\nepilogue\r\n",
     true},
    {"empty-bodies",
     kMixedHead + "--b1\nContent-Disposition: attachment; filename=e1\n\n--b1\nContent-Disposition: attachment; "
                  "filename=e2\n\n\n--b1\nContent-Disposition: attachment; filename=e3\n\n\n\n--b1--\n",
     true},
    {"single-part-attachment", "Content-Type: text/csv; name=q.csv\nContent-Disposition: attachment\n\na,b\n1,2\n",
     true},
    {"quoted-printable-and-rfc2231-name",
     kMixedHead + "--b1\nContent-Type: text/plain; name*=utf-8''r%C3%A9sum%C3%A9.txt\n"
                  "Content-Transfer-Encoding: Quoted-Printable\n\ncaf=C3=A9=\n\n--b1--\n",
     true},
    {"uuencoded-in-text", kMixedHead + "--b1\nContent-Type: text/plain\n\nbegin 644 u.txt\n#86)C\n`\nend\n--b1--\n",
     true},
    {"cut-off-base64-at-the-end", "Content-Type: image/gif; name=a.gif\nContent-Transfer-Encoding: base64\n\nR0lGOD",
     true},
    {"no-headers-in-a-part", kMixedHead + "--b1\n\nplain\n--b1\nContent-Disposition: attachment\n\nx\n--b1--\n", true},
    {"mixed-line-endings",
     kMixedHead + "--b1\nContent-Disposition: attachment; filename=a\n\nab\n--b1\r\n\nx\n--b1--\n", false},
    {"trailing-blank-after-delimiter",
     kMixedHead + "--b1 \nContent-Disposition: attachment; filename=a\n\nab\n--b1--\n", false},
    {"header-runs-into-body",
     kMixedHead + "--b1\nContent-Disposition: attachment; filename=a\nnot a header\n\nab\n--b1--\n", false},
    {"unclosed-multipart", kMixedHead + "--b1\nContent-Disposition: attachment; filename=a\n\nab\n", false},
    {"attached-message", kMixedHead + "--b1\nContent-Type: message/rfc822\n\nSubject: inner\n\nbody\n--b1--\n", false},
    {"outer-delimiter-inside-inner",
     "Content-Type: multipart/mixed; boundary=o\n\n--o\nContent-Type: multipart/mixed; boundary=i\n\n--i\n"
     "Content-Disposition: attachment; filename=a\n\nab\n--o--\n",
     false},
    {"same-boundary-nested",
     kMixedHead + "--b1\nContent-Type: multipart/alternative; boundary=b1\n\n--b1\n\nx\n--b1--\n--b1\n"
                  "Content-Disposition: attachment; filename=a\n\nab\n--b1--\n",
     false},
    {"boundary-in-rfc2231-form", "Content-Type: multipart/mixed; boundary*=''b1\n\n--b1\n\nx\n--b1--\n", false},
    {"content-type-twice",
     kMixedHead + "--b1\nContent-Type: text/plain\nContent-Type: image/png; name=a.png\n\nab\n--b1--\n", false},
    {"eight-bit-header",
     kMixedHead + "--b1\nContent-Disposition: attachment; filename=\"r\xc3\xa9sum\xc3\xa9.txt\"\n\nab\n--b1--\n",
     false},
    // GMime takes the rest of this line, past its 4 KiB reading piece,
    // for a delimiter line of its own.
    {"delimiter-inside-a-long-line",
     "Content-Type: multipart/mixed; boundary=b1\n\n--b1\nContent-Disposition: attachment; filename=a\n\n" +
         std::string(4002, 'x') + "--b1\nshort\n--b1\nContent-Disposition: attachment; filename=b\n\nz\n--b1--\n",
     false},
    {"delimiter-with-text-after-it",
     kMixedHead + "--b1\nContent-Disposition: attachment; filename=a\n\nab\n--b1--junk\n--b1--\n", false},
};

// gtest names may hold only letters, digits and underscores, so the labels' dashes become
// underscores.
INSTANTIATE_TEST_SUITE_P(Forms, PlainFormTest, ::testing::ValuesIn(kForms), [](const auto& form) {
  std::string name = form.param.label;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
});

} // namespace
} // namespace pw::extract::mime
