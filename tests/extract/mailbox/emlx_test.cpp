// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mailbox/emlx.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/error.h"
#include "support/temp_dir.h"

namespace pw::extract::mailbox {
namespace {

// 12 bytes of header line, 2 of empty line and 6 of body give the 20 that the count lines below
// state.
const std::string kMessage = "Subject: x\r\n\r\nbody\r\n"; // 20 bytes
// Written after the message so that a range running past the count would pull these bytes in.
const std::string kPlist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict/></plist>\n";

TEST(EmlxRange, IsTheMessageBetweenTheCountLineAndThePropertyList) {
  struct Case {
    std::string head;
    EmlxRange expected;
  };
  const std::vector<Case> cases = {
      {"20\n", {3, 20}},       {"20        \n", {11, 20}}, // padded as Apple Mail writes it
      {"  20\t\r\n", {7, 20}}, {"00020\n", {6, 20}},       {"0\n", {2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    const std::string file = c.head + kMessage + kPlist;
    // The size is passed apart from the text; here it is the whole file.
    const EmlxRange range = LocateEmlxMessage(file, file.size());
    EXPECT_EQ(range, c.expected);
    EXPECT_EQ(file.substr(range.offset, range.length), c.expected.length == 0 ? "" : kMessage);
  }
  // The count may run to the very end: no property list.
  EXPECT_EQ(LocateEmlxMessage("20\n" + kMessage, 23), (EmlxRange{3, 20}));
}

TEST(EmlxRange, SaysWhyABadFileCannotBeRead) {
  struct Case {
    std::string file;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"21\n" + kMessage, "the byte count 21 runs past the end of the file (20 bytes follow the count line)"},
      {"999999\n" + kMessage + kPlist, "runs past the end of the file"},
      {"18446744073709551615\n" + kMessage, "runs past the end"},
      {"18446744073709551616\n" + kMessage, "the byte count 18446744073709551616 is too large"},
      {"20a\n" + kMessage, "the first line is not a byte count"},
      {"x20\n" + kMessage, "the first line is not a byte count"},
      {"2 0\n" + kMessage, "the first line is not a byte count"},
      {"\n" + kMessage, "the first line is not a byte count"},
      {"20", "the first line is not a byte count"},
      {"", "the first line is not a byte count"},
      {std::string(kMaxEmlxCountLine, ' ') + "20\n" + kMessage, "the first line is not a byte count"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    try {
      LocateEmlxMessage(c.file, c.file.size());
      ADD_FAILURE() << "accepted";
    } catch (const common::Error& error) {
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
  }
}

// Lays files out as a mailbox folder: messages in Box.mbox/Messages/<name>, attachments in
// Box.mbox/Attachments/<number>/<part>/<name>. Each attachment holds the text "attached".
class EmlxFile : public test::TempDirTest {
protected:
  /// `<mailbox>/Attachments/<number>/<part>/<name>` with `bytes`.
  std::string Attach(const std::string& number, const std::string& part, const std::string& name) {
    const auto folder = m_temp.path() / "Box.mbox" / "Attachments" / number / part;
    std::filesystem::create_directories(folder);
    return m_temp.WriteFile((std::filesystem::relative(folder, m_temp.path()) / name).string(), "attached");
  }
  std::string Emlx(const std::string& name) {
    std::filesystem::create_directories(m_temp.path() / "Box.mbox" / "Messages");
    return m_temp.WriteFile("Box.mbox/Messages/" + name, "20\n" + kMessage + kPlist);
  }
};

// Reading from a path: the error carries that path and the full reason, and a missing file throws
// the same error type.
TEST_F(EmlxFile, LocatesTheMessageOfAFile) {
  EXPECT_EQ(LocateEmlxMessage(Emlx("7.emlx")), (EmlxRange{3, 20}));
  const std::string cut = m_temp.WriteFile("cut.emlx", "200\n" + kMessage);
  try {
    LocateEmlxMessage(cut);
    FAIL() << "accepted";
  } catch (const common::Error& error) {
    EXPECT_EQ(error.path(), cut);
    EXPECT_EQ(std::string(error.what()), "Cannot read " + cut +
                                             " as an Apple Mail message: the byte count 200 runs past the end "
                                             "of the file (20 bytes follow the count line)");
  }
  EXPECT_THROW(LocateEmlxMessage(m_temp.folderText() + "missing.emlx"), common::Error);
}

// A partial message's number picks the Attachments subfolder, and the part text picks the folder
// under it, dotted numbers included. A number with no folder, or a part with no folder, gives
// nothing.
TEST_F(EmlxFile, FindsAnAttachmentStoredBesideAPartialMessage) {
  const std::string emlx = Emlx("123.partial.emlx");
  const std::string pdf = Attach("123", "2", "report.pdf");
  const std::string nested = Attach("123", "1.2", "notes.txt");
  EXPECT_EQ(StoredAttachmentPath(emlx, "2"), pdf);
  EXPECT_EQ(StoredAttachmentPath(emlx, "1.2"), nested);
  EXPECT_EQ(StoredAttachmentPath(emlx, "3"), std::nullopt); // no folder
  EXPECT_EQ(StoredAttachmentPath(Emlx("12.partial.emlx"), "2"), std::nullopt);

  // Hidden files and links do not count; two files are no answer.
  m_temp.WriteFile("Box.mbox/Attachments/123/2/.DS_Store", "x");
  std::filesystem::create_symlink(pdf, m_temp.path() / "Box.mbox/Attachments/123/2/link.pdf");
  EXPECT_EQ(StoredAttachmentPath(emlx, "2"), pdf);
  Attach("123", "2", "second.pdf");
  EXPECT_EQ(StoredAttachmentPath(emlx, "2"), std::nullopt);
  std::filesystem::create_directories(m_temp.path() / "Box.mbox/Attachments/123/4/sub");
  EXPECT_EQ(StoredAttachmentPath(emlx, "4"), std::nullopt);
}

TEST_F(EmlxFile, TakesOnlyPartNumbersAndMessagesFolders) {
  const std::string emlx = Emlx("5.partial.emlx");
  Attach("5", "2", "a.txt");
  // The part must be digits separated by single dots; empty parts, leading or trailing dots, path
  // separators, letters and a sign are refused.
  for (const char* part : {"", ".", "2.", ".2", "1..2", "../5/2", "2/", "a", "-2"}) {
    EXPECT_EQ(StoredAttachmentPath(emlx, part), std::nullopt) << part;
  }
  // The same number outside a Messages folder, or a name without a number.
  const std::string loose = m_temp.WriteFile("Box.mbox/5.partial.emlx", "x");
  // The message must sit in a Messages folder, and its name must start with the number and end in
  // ".partial.emlx".
  EXPECT_EQ(StoredAttachmentPath(loose, "2"), std::nullopt);
  EXPECT_EQ(StoredAttachmentPath(Emlx("x5.partial.emlx"), "2"), std::nullopt);
  EXPECT_EQ(StoredAttachmentPath(Emlx("5"), "2"), std::nullopt);
  // The same file and part do resolve, so the refusals above come from the inputs and not from
  // missing files.
  EXPECT_NE(StoredAttachmentPath(emlx, "2"), std::nullopt);
}

} // namespace
} // namespace pw::extract::mailbox
