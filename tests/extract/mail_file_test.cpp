// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mail_file.h"

#include <algorithm>
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "extract/tnef/tnef_writer.h"
#include "support/fake_host.h"
#include "support/mime_text.h"
#include "support/report_recorder.h"
#include "support/temp_dir.h"

namespace pw::extract {
namespace {

using Files = std::vector<std::string>;
using ::testing::HasSubstr;
using tnef::test::TnefWriter;

/// One attachment of a test message: Base64 unless `plainText`, when its
/// bytes go in as they are (text/plain, 7bit).
struct Part {
  std::string name;
  std::string bytes;
  bool plainText = false;
  // Read only when plainText is false; a plain text part always goes out as text/plain with 7bit
  // encoding, whatever this holds.
  std::string contentType = "application/octet-stream";
};

/// A multipart/mixed message with LF line breaks, as mbox writers keep it.
std::string Message(const std::string& subject, const std::vector<Part>& parts) {
  // Each message opens with an unnamed text/plain body ahead of its attachments. The expected
  // names below show that this body yields no file, so the attachment numbers start at the first
  // attachment.
  std::string text = "From: a@example.com\nSubject: " + subject +
                     "\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n\n"
                     "--b\nContent-Type: text/plain\n\nbody of " +
                     subject + "\n";
  for (const Part& part : parts) {
    text += "--b\nContent-Type: " + (part.plainText ? std::string("text/plain") : part.contentType) +
            "\nContent-Disposition: attachment; filename=\"" + part.name + "\"\n";
    // Base64Lines ends its last line with a break, but the plain bytes need one added before the
    // next delimiter. That break belongs to the delimiter, so the saved text file holds the bytes
    // without it (see the quoted notes.txt below).
    text += part.plainText ? "Content-Transfer-Encoding: 7bit\n\n" + part.bytes + "\n"
                           : "Content-Transfer-Encoding: base64\n\n" + test::Base64Lines(part.bytes, "\n");
  }
  // The close delimiter ends each message in "\n"; Mbox relies on this to get its empty line
  // between messages.
  return text + "--b--\n";
}

/// An mbox of `messages` as a writer lays it out: a From line before each,
/// an empty line after each.
std::string Mbox(const std::vector<std::string>& messages) {
  std::string mbox;
  for (const std::string& message : messages) {
    // The message already ends in "\n", so the added "\n" leaves one empty line before the next
    // From line.
    mbox += "From MAILER-DAEMON Thu Jan  1 00:00:00 2026\n" + message + "\n";
  }
  return mbox;
}

/// A TNEF stream carrying one file per (title, bytes).
std::string Tnef(const std::vector<std::pair<std::string, std::string>>& files) {
  TnefWriter writer;
  // The version record is written before any attachment; with no files the stream holds just this,
  // which is the TNEF that carries no file.
  writer.Version();
  for (const auto& [title, bytes] : files) {
    writer.OpenAttachment().Title(title).Data(bytes);
  }
  return writer.bytes();
}

// Inputs are written under "in/" inside the temporary folder, and the same folder is the host's
// output folder; OutputNames leaves "in" out of its listing.
class ExtractMailFileTest : public test::TempDirTest {
protected:
  ExtractMailFileTest() { m_host.outputFolder = m_temp.folderText(); }

  // m_state is not reset between calls, so two Extract calls in one test add up in messagesRead
  // and share one output folder.
  void Extract(const std::string& name, const std::string& bytes) {
    ExtractMailFile(m_temp.WriteFile("in/" + name, bytes), m_host, m_state);
  }

  std::string Output(const std::string& name) { return test::ReadFileBytes(m_temp.path() / name); }

  Files OutputNames() {
    Files names = test::ListFolder(m_temp.path());
    // Drops only the input folder; any other leftover, such as a temporary copy or a file decoded
    // ahead, would show in the list and fail the name checks.
    names.erase(std::remove(names.begin(), names.end(), "in"), names.end());
    return names;
  }

  // Records the progress texts shown while extracting; its output folder is changed per case in
  // the TNEF test.
  test::FakeHost m_host;
  common::SessionState m_state;
  // Each test reads the reports of its run from here; empty means nothing was reported.
  test::ReportRecorder m_reports;
};

// In a multi-message mbox, names take the mbox stem, a dash and the message number. A message with
// one attachment adds only "_name"; one with two adds "_1_", "_2_" before each name, as for
// message two here.
TEST_F(ExtractMailFileTest, MboxMessagesAreNamedAfterTheMboxAndTheirNumber) {
  Extract("Takeout.mbox",
          Mbox({Message("one", {{"a.pdf", "first"}}), Message("two", {{"b.txt", "second"}, {"c.txt", "third"}}),
                Message("three", {{"d.txt", "fourth"}})}));
  EXPECT_EQ(OutputNames(), (Files{"Takeout-1_a.pdf", "Takeout-2_1_b.txt", "Takeout-2_2_c.txt", "Takeout-3_d.txt"}));
  EXPECT_EQ(Output("Takeout-1_a.pdf"), "first");
  EXPECT_EQ(Output("Takeout-2_2_c.txt"), "third");
  EXPECT_EQ(Output("Takeout-3_d.txt"), "fourth");
  EXPECT_EQ(m_state.messagesRead, 3u);
  EXPECT_THAT(m_host.progressTexts, ::testing::Contains("Processing: Takeout.mbox (1 of 3)"));
  EXPECT_THAT(m_host.progressTexts, ::testing::Contains("Processing: Takeout.mbox (3 of 3)"));
  EXPECT_TRUE(m_reports.texts().empty());
}

// With a single message the number is dropped, giving "Inbox_a.pdf" as for a lone message file; a
// name without an extension is used whole as the stem.
TEST_F(ExtractMailFileTest, AnMboxOfOneMessageIsNamedLikeAMessageFile) {
  Extract("Inbox", Mbox({Message("one", {{"a.pdf", "only"}})}));
  EXPECT_EQ(OutputNames(), Files{"Inbox_a.pdf"});
  EXPECT_EQ(m_state.messagesRead, 1u);
}

TEST_F(ExtractMailFileTest, QuotedFromLinesOfAnMboxAreUnquoted) {
  // As an mbox writer quotes them: every line starting "From " (after any
  // ">") gains one ">".
  const std::string quoted = "Dear all,\n>From here on\n>>From a quote\nbye";
  // The second message makes the mbox multi-message, so the notes come out numbered as
  // "quoted-1_notes.txt".
  Extract("quoted.mbox", Mbox({Message("one", {{"notes.txt", quoted, true}}), Message("two", {{"x.bin", "x"}})}));
  // ">From here on" loses its one ">", while ">>From a quote" keeps one; the trailing "\n" added
  // by Message belongs to the delimiter.
  EXPECT_EQ(Output("quoted-1_notes.txt"), "Dear all,\nFrom here on\n>From a quote\nbye");
}

TEST_F(ExtractMailFileTest, AMessageOverFourMebibytesInAnMboxIsByteExact) {
  // Read through a temporary copy, unquoted on the way.
  const std::string large = test::RandomBytes(5 * 1024 * 1024 + 7, 3);
  Extract("big.mbox", Mbox({Message("small", {{"a.txt", "small"}}),
                            Message("large", {{"large.bin", large}, {"notes.txt", "x\n>From y\nz", true}}),
                            Message("after", {{"c.txt", "after"}})}));
  // No temporary copy is left among the outputs, and the messages before and after the large one
  // keep their numbers.
  EXPECT_EQ(OutputNames(), (Files{"big-1_a.txt", "big-2_1_large.bin", "big-2_2_notes.txt", "big-3_c.txt"}));
  EXPECT_TRUE(Output("big-2_1_large.bin") == large);
  // Unquoting applies to the large message as well, though it is read through the copy.
  EXPECT_EQ(Output("big-2_2_notes.txt"), "x\nFrom y\nz");
  EXPECT_EQ(Output("big-3_c.txt"), "after");
  EXPECT_TRUE(m_reports.texts().empty());
}

TEST_F(ExtractMailFileTest, TextBeforeTheFirstMessageIsReportedAndTheMessagesRead) {
  Extract("prefixed.mbox", "garbage\n\n" + Mbox({Message("one", {{"a.txt", "1"}}), Message("two", {{"b.txt", "2"}})}));
  EXPECT_EQ(OutputNames(), (Files{"prefixed-1_a.txt", "prefixed-2_b.txt"}));
  ASSERT_EQ(m_reports.texts().size(), 1u);
  // "garbage\n" is 8 bytes; the empty line before the first From line is not counted among the
  // stray bytes.
  EXPECT_THAT(m_reports.texts()[0], HasSubstr("The first 8 bytes of "));
  EXPECT_THAT(m_reports.texts()[0], HasSubstr("come before its first message"));
}

TEST_F(ExtractMailFileTest, ABrokenMessageCostsTheOthersNothing) {
  // The second message ends inside its attachment: no close boundary and
  // its Base64 cut in mid-group.
  const std::string cut = "From: a@example.com\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n\n"
                          "--b\nContent-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n"
                          "Content-Disposition: attachment; filename=\"cut.bin\"\n\n" +
                          test::Base64Lines(test::RandomBytes(300, 5), "\n").substr(0, 80) + "\n";
  Extract("mixed.mbox", Mbox({Message("one", {{"a.txt", "1"}}), cut, Message("three", {{"c.txt", "3"}})}));
  EXPECT_EQ(Output("mixed-1_a.txt"), "1");
  EXPECT_EQ(Output("mixed-3_c.txt"), "3");
  ASSERT_EQ(m_reports.texts().size(), 1u);
  EXPECT_THAT(m_reports.texts()[0], HasSubstr("ends inside the attachment cut.bin"));
  // The cut message still counts as read, and its report is the only one; the messages on either
  // side are saved as usual.
  EXPECT_EQ(m_state.messagesRead, 3u);
}

TEST_F(ExtractMailFileTest, InlinePartsOfAnMboxMessageFromTheRawTextAreNamedByItsNumber) {
  const std::string raw = test::ReadFileBytes(test::TestDataDir() / "raw" / "boundary-mismatch.eml");
  Extract("box.mbox", Mbox({Message("one", {{"a.txt", "1"}}), raw}));
  // Parts taken from the raw text are numbered within message 2 just like attachments, and the
  // file is not listed as unrecognized.
  EXPECT_EQ(OutputNames(), (Files{"box-1_a.txt", "box-2_1_dot_one.gif", "box-2_2_note.txt"}));
  EXPECT_EQ(Output("box-2_2_note.txt"), "Hello, world!");
  EXPECT_TRUE(m_state.unrecognizedFilesList.empty());
}

TEST_F(ExtractMailFileTest, AnEmlxMessageEndsWhereItsByteCountSays) {
  // A single-part attachment runs to the end of the message: the property
  // list after it would show in the file if it were read as part of it.
  const std::string message = "From: a@example.com\nMIME-Version: 1.0\nContent-Type: text/plain\n"
                              "Content-Disposition: attachment; filename=\"notes.txt\"\n\nline one\nline two\n";
  const std::string plist = "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict/></plist>\n";
  // The count line may carry trailing spaces before its line break; the count covers exactly the
  // message, so the plist after it is not read into notes.txt.
  Extract("123.emlx", std::to_string(message.size()) + "      \n" + message + plist);
  EXPECT_EQ(OutputNames(), Files{"123_notes.txt"});
  EXPECT_EQ(Output("123_notes.txt"), "line one\nline two\n");
  EXPECT_TRUE(m_reports.texts().empty());
}

TEST_F(ExtractMailFileTest, AnEmlxWhoseCountRunsPastTheEndIsReported) {
  const std::string message = "From: a@example.com\nContent-Type: text/plain\n\nshort\n";
  // The count claims 100 bytes more than follow the count line, so nothing is saved and one report
  // names the file.
  Extract("9.emlx", std::to_string(message.size() + 100) + "\n" + message);
  EXPECT_EQ(OutputNames(), Files{});
  ASSERT_EQ(m_reports.texts().size(), 1u);
  EXPECT_THAT(m_reports.texts()[0], HasSubstr("runs past the end of the file"));
  EXPECT_THAT(m_reports.texts()[0], HasSubstr("9.emlx"));
}

TEST_F(ExtractMailFileTest, ABareWinmailDatGivesTheFilesItCarries) {
  Extract("winmail.dat", Tnef({{"A.TXT", "first"}, {"B.TXT", "second"}}));
  EXPECT_EQ(OutputNames(), (Files{"winmail_1_A.TXT", "winmail_2_B.TXT"}));
  EXPECT_EQ(Output("winmail_2_B.TXT"), "second");
  // A bare TNEF file counts as one message; its carried files take the stem "winmail" and a
  // running number.
  EXPECT_EQ(m_state.messagesRead, 1u);
}

// A TNEF attachment is found by the name winmail.dat in any letter case or by either TNEF content
// type. Its files take consecutive numbers where it stood: a is 1, B and C are 2 and 3, d is 4.
TEST_F(ExtractMailFileTest, ATnefAttachmentIsReplacedByItsFilesInItsPlace) {
  struct Case {
    std::string name;
    std::string contentType;
  };
  for (const Case& c :
       {Case{"winmail.dat", "application/octet-stream"}, Case{"WINMAIL.DAT", "application/octet-stream"},
        Case{"body.bin", "application/ms-tnef"}, Case{"body.bin", "application/vnd.ms-tnef"}}) {
    SCOPED_TRACE(c.name + " " + c.contentType);
    // A fresh folder per case keeps the listing of one case free of the files of the others.
    test::TempDir out;
    m_host.outputFolder = out.folderText();
    Extract("x.eml",
            Message("tnef", {{"a.txt", "before"},
                             {c.name, Tnef({{"B.TXT", "carried 1"}, {"C.TXT", "carried 2"}}), false, c.contentType},
                             {"d.txt", "after"}}));
    EXPECT_EQ(test::ListFolder(out.path()), (Files{"x_1_a.txt", "x_2_B.TXT", "x_3_C.TXT", "x_4_d.txt"}));
    EXPECT_EQ(test::ReadFileBytes(out.path() / "x_3_C.TXT"), "carried 2");
    EXPECT_EQ(test::ReadFileBytes(out.path() / "x_4_d.txt"), "after");
  }
  EXPECT_TRUE(m_reports.texts().empty());
}

TEST_F(ExtractMailFileTest, ALargeTnefAttachmentOfALargeMessageGivesItsFilesByteExact) {
  // Its Base64 body is long enough to be decoded ahead while the message
  // is read: the TNEF reader must still get every byte, and nothing
  // decoded ahead may stay behind in the output folder.
  const std::string large = test::RandomBytes(6 * 1024 * 1024 + 3, 8);
  const std::string message =
      Message("tnef", {{"a.txt", "before"}, {"winmail.dat", Tnef({{"BIG.BIN", large}, {"S.TXT", "small"}})}});
  Extract("x.eml", message);
  // The mbox run writes into the same folder as the first run, so the expected list holds both
  // sets of names.
  Extract("box.mbox", Mbox({Message("one", {{"b.txt", "first"}}), message}));
  EXPECT_EQ(OutputNames(), (Files{"box-1_b.txt", "box-2_1_a.txt", "box-2_2_BIG.BIN", "box-2_3_S.TXT", "x_1_a.txt",
                                  "x_2_BIG.BIN", "x_3_S.TXT"}));
  EXPECT_TRUE(Output("x_2_BIG.BIN") == large);
  EXPECT_TRUE(Output("box-2_2_BIG.BIN") == large);
  EXPECT_EQ(Output("box-2_3_S.TXT"), "small");
  EXPECT_TRUE(m_reports.texts().empty());
}

TEST_F(ExtractMailFileTest, AWinmailDatThatCarriesNoFileIsKeptAsItIs) {
  const std::string stream = Tnef({});
  // A stream with no attached file is saved under its own name, byte for byte, and is not
  // reported.
  Extract("x.eml", Message("tnef", {{"a.txt", "before"}, {"winmail.dat", stream}}));
  EXPECT_EQ(OutputNames(), (Files{"x_1_a.txt", "x_2_winmail.dat"}));
  EXPECT_TRUE(Output("x_2_winmail.dat") == stream);
  EXPECT_TRUE(m_reports.texts().empty());
}

TEST_F(ExtractMailFileTest, AWinmailDatThatIsNotTnefIsSavedAsItIsAndReported) {
  // The attachment that is not TNEF keeps its place as number 1 ahead of b.txt, and one report
  // says why it was kept.
  Extract("x.eml", Message("tnef", {{"winmail.dat", "not a TNEF stream"}, {"b.txt", "after"}}));
  EXPECT_EQ(OutputNames(), (Files{"x_1_winmail.dat", "x_2_b.txt"}));
  EXPECT_EQ(Output("x_1_winmail.dat"), "not a TNEF stream");
  ASSERT_EQ(m_reports.texts().size(), 1u);
  EXPECT_THAT(m_reports.texts()[0], HasSubstr("cannot be read as TNEF"));
}

TEST_F(ExtractMailFileTest, AMailIndexGivesNothingAndIsListed) {
  // Its content would read as a message with an attachment.
  Extract("Inbox.msf", Message("index", {{"a.txt", "x"}}));
  EXPECT_EQ(OutputNames(), Files{});
  EXPECT_THAT(m_state.unrecognizedFilesList, HasSubstr("in/Inbox.msf"));
  EXPECT_TRUE(m_reports.texts().empty());
}

TEST(FormatCount, GroupsThreeDigitsWithCommas) {
  // The largest uint64 value checks grouping across all seven groups without overflow.
  const std::pair<std::uint64_t, const char*> cases[] = {{0, "0"},
                                                         {999, "999"},
                                                         {1000, "1,000"},
                                                         {1234567, "1,234,567"},
                                                         {18446744073709551615u, "18,446,744,073,709,551,615"}};
  for (const auto& [count, text] : cases) {
    EXPECT_EQ(FormatCount(count), text);
  }
}

} // namespace
} // namespace pw::extract
