// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mailbox/mail_kind.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/error.h"
#include "support/temp_dir.h"

namespace pw::extract::mailbox {
namespace {

// Checks DetectMailKind on small files written to a temporary folder, one parameterised test per
// KindCase, with each case named by its label. The first bytes decide the kind. A "From " first
// line gives Mbox only when a header-like line follows, while blank lines or text may come before
// that line. A line of digits, padded or not, gives Emlx only when a header follows. The kOle2 and
// kTnef bytes count only when complete. A name ending in ".msf", in any letter case, gives NotMail
// whatever the bytes. A further test checks that a missing path or a folder throws common::Error,
// and that an index name is judged without opening the file.
struct KindCase {
  const char* name;
  std::string fileName;
  std::string bytes;
  MailKind expected;
};

// gtest calls this to print a failing parameter, so a case shows by its label instead of its raw
// bytes.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

const std::string kOle2("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
const std::string kTnef("\x78\x9F\x3E\x22", 4);

std::vector<KindCase> KindCases() {
  return {
      {"Eml", "a.eml", "From: a@b\nSubject: x\n\nbody\n", MailKind::Message},
      {"Mbox", "Inbox", "From a@b Mon Jan  1 10:00:00 2024\nFrom: a@b\n\nbody\n", MailKind::Mbox},
      {"MboxCrLf", "Inbox", "From - Mon Jan  1 10:00:00 2024\r\nX-Mozilla-Status: 0001\r\n", MailKind::Mbox},
      {"MboxNamedEml", "single.eml", "From a\nSubject: x\n", MailKind::Mbox},
      {"FromLineWithoutHeader", "a.txt", "From here on, text.\nMore text.\n", MailKind::Message},
      {"FromLineAlone", "a", "From a\n", MailKind::Message},
      // Text before the first separator: the splitter reports it.
      {"MboxAfterText", "Inbox", "exported by x\n\nFrom a\nFrom: a@b\n\nbody\n", MailKind::Mbox},
      {"MboxAfterBlankLines", "Inbox", "\r\n\r\nFrom a\r\nFrom: a@b\r\n", MailKind::Mbox},
      {"MboxAfterOneBlankLine", "Inbox", "\nFrom a\nFrom: a@b\n", MailKind::Mbox},
      {"FromLineInABody", "a.eml", "Subject: x\n\nFrom a\nNote: y\n", MailKind::Message},
      {"FromLineInText", "a.txt", "Some text\nFrom a\nNote: y\n", MailKind::Message},
      {"FromLineInTextWithoutHeader", "a.txt", "Some text\n\nFrom here on\nmore text\n", MailKind::Message},
      {"FromCut", "a", "From", MailKind::Message},
      {"Emlx", "1.emlx", "12\nSubject: x\n\n", MailKind::Emlx},
      {"EmlxPadded", "1.emlx", "1234      \r\nReturn-Path: <a@b>\r\n", MailKind::Emlx},
      {"DigitsWithoutHeader", "n.txt", "1234\nnot a header\n", MailKind::Message},
      {"DigitsAlone", "n.txt", "1234\n", MailKind::Message},
      {"DigitsAndLetters", "n.txt", "12a\nSubject: x\n", MailKind::Message},
      {"OutlookMsg", "a.msg", kOle2 + std::string(504, '\0'), MailKind::OutlookMsg},
      {"Ole2SignatureOnly", "a.msg", kOle2, MailKind::OutlookMsg},
      {"Ole2Cut", "a.msg", kOle2.substr(0, 7), MailKind::Message},
      {"Tnef", "winmail.dat", kTnef + std::string("\x01\x00\x01", 3), MailKind::Tnef},
      {"TnefCut", "winmail.dat", kTnef.substr(0, 3), MailKind::Message},
      {"Empty", "empty.eml", "", MailKind::Message},
      {"BinaryGarbage", "noise", std::string("\x7f\x45\x4c\x46\x02\x01\x01\x00\xff\xfe\n\x00", 12), MailKind::Message},
      {"Msf", "Inbox.msf", "From a\nSubject: x\n", MailKind::NotMail},
      {"MsfUpperCase", "INBOX.MSF", kOle2, MailKind::NotMail},
      {"MsfInTheMiddle", "a.msf.eml", "From: a\n\n", MailKind::Message},
  };
}

class MailKindTable : public test::TempDirTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(MailKindTable, IsToldByTheFirstBytes) {
  const KindCase& c = GetParam();
  // WriteFile gives the path of the written file; on a mismatch the detected kind is printed by
  // name.
  const MailKind kind = DetectMailKind(m_temp.WriteFile(c.fileName, c.bytes));
  EXPECT_EQ(kind, c.expected) << MailKindName(kind);
}

// Each instance is named after its case label, so a failure reads like
// Kinds/MailKindTable.IsToldByTheFirstBytes/Mbox.
INSTANTIATE_TEST_SUITE_P(Kinds, MailKindTable, ::testing::ValuesIn(KindCases()),
                         [](const auto& param) { return std::string(param.param.name); });

class MailKindFile : public test::TempDirTest {};

TEST_F(MailKindFile, ReportsWhatCannotBeOpened) {
  const std::string missing = m_temp.folderText() + "missing";
  EXPECT_THROW(DetectMailKind(missing), common::Error);
  // The temporary folder itself exists but is a directory, and it must be refused like a missing
  // file.
  EXPECT_THROW(DetectMailKind(m_temp.path().string()), common::Error);
  // The index name alone decides: the file is not even opened.
  EXPECT_EQ(DetectMailKind(m_temp.folderText() + "Inbox.msf"), MailKind::NotMail);
}

} // namespace
} // namespace pw::extract::mailbox
