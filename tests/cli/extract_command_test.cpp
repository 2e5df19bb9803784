// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/extract_command.h"
#include "cli/progress.h"
#include "common/error_report.h"

#include <sstream>

#include <gmime/gmime.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/mime_text.h"
#include "support/temp_dir.h"

namespace pw::cli {
namespace {

// Drives the command in process, with string streams in place of standard output and error, so
// each test can compare them exactly.
class ExtractCommandTest : public test::TempDirTest {
protected:
  // errIsTerminal tells the command whether standard error is a terminal. The progress bar is
  // drawn only when it is true.
  int Run(std::vector<std::string> args, bool errIsTerminal = false) {
    // argv[0] is the prefix of every report line, e.g. "parcelwick-extract: <path>: cannot open:
    // ...".
    args.insert(args.begin(), "parcelwick-extract");
    std::vector<const char*> argv;
    // The pointers point into args, the by-value copy, which lives until RunExtractCommand
    // returns.
    for (const auto& arg : args) {
      argv.push_back(arg.c_str());
    }
    // Cleared so that a test running the command twice checks only the latest run's output.
    m_out.str("");
    m_err.str("");
    return RunExtractCommand(static_cast<int>(argv.size()), argv.data(), m_out, m_err, errIsTerminal);
  }

  std::string Fixture(const std::string& name) { return (test::TestDataDir() / "eml" / name).string(); }
  std::string OutDir() {
    // The command refuses an output folder that does not exist, so it is made first; calling this
    // again is harmless.
    std::filesystem::create_directories(m_temp.path() / "out");
    return (m_temp.path() / "out").string();
  }

  std::ostringstream m_out;
  std::ostringstream m_err;
};

TEST_F(ExtractCommandTest, ExtractsEveryMessageAndExitsZero) {
  const std::string out = OutDir();
  EXPECT_EQ(Run({"-o", out, Fixture("basic/one-attachment.eml"), Fixture("basic/three-attachments.eml")}),
            kExitAllRead);
  // Each name is the message's stem, "_", then the attachment's name. A message with several
  // attachments also gets a 1-based index.
  EXPECT_EQ(test::ListFolder(out),
            (std::vector<std::string>{"one-attachment_a.pdf", "three-attachments_1_a.txt", "three-attachments_2_b.txt",
                                      "three-attachments_3_c.txt"}));
  EXPECT_EQ(m_err.str(), "");
}

TEST_F(ExtractCommandTest, AMessageThatCannotBeReadIsReportedAndTheOthersStillRun) {
  const std::string out = OutDir();
  const std::string gone = (m_temp.path() / "gone.eml").string();
  // The unreadable first message does not stop the second one, and that single failure turns the
  // exit code into kExitSomeFailed.
  EXPECT_EQ(Run({"-o", out, gone, Fixture("basic/one-attachment.eml")}), kExitSomeFailed);
  EXPECT_EQ(test::ListFolder(out), std::vector<std::string>{"one-attachment_a.pdf"});
  EXPECT_EQ(m_err.str(), "parcelwick-extract: " + gone +
                             ": cannot open: No such file or directory [modEML.ExtractAttachmentFromEML line 108]\n");
}

TEST_F(ExtractCommandTest, AMessageCutOffInsideAnAttachmentKeepsWhatIsThereAndFailsTheRun) {
  const std::string out = OutDir();
  // 4 Base64 lines of 57 bytes each, then 2 characters: 229 bytes are there.
  const std::string payload = test::RandomBytes(1000, 11);
  // Four lines of 78 characters (76 Base64 characters for 57 bytes, plus the line end), then two
  // characters, which hold one more whole byte: 4 × 57 + 1 = 229.
  const std::string body = test::Base64Lines(payload).substr(0, 4 * 78 + 2);
  // No closing boundary follows, so the file ends inside the attachment's body.
  const std::string cut =
      m_temp.WriteFile("cut.eml", "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
                                  "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
                                  "Content-Disposition: attachment; filename=\"report.pdf\"\r\n\r\n" +
                                      body);
  EXPECT_EQ(Run({"-o", out, cut, Fixture("basic/one-attachment.eml")}), kExitSomeFailed);
  EXPECT_EQ(test::ListFolder(out), (std::vector<std::string>{"cut_report.pdf", "one-attachment_a.pdf"}));
  // The saved part is exactly the payload's first 229 bytes, nothing padded or guessed.
  EXPECT_TRUE(test::ReadFileBytes(std::filesystem::path(out) / "cut_report.pdf") == payload.substr(0, 229));
  EXPECT_EQ(m_err.str(), "parcelwick-extract: " + cut +
                             ": the message ends inside the attachment report.pdf; only its first 229 bytes could be "
                             "saved to " +
                             out + "/cut_report.pdf. [modEML.ExtractAttachmentFromEML line 126]\n");
  // The cut message still counts as read and its partial file as saved, while its report adds one
  // error.
  EXPECT_THAT(m_out.str(), testing::HasSubstr("2 messages read, 2 attachments saved"));
  EXPECT_THAT(m_out.str(), testing::HasSubstr(", 1 error."));
}

TEST_F(ExtractCommandTest, TheSummaryCountsTheMessagesOfAnMboxNotTheFile) {
  const std::string out = OutDir();
  EXPECT_EQ(Run({"-o", out, (test::TestDataDir() / "mailbox" / "python.mbox").string()}), kExitAllRead);
  // The three messages inside one mbox file are counted one by one in the summary.
  EXPECT_EQ(test::ListFolder(out), std::vector<std::string>{"python-3_data.bin"});
  EXPECT_THAT(m_out.str(), testing::HasSubstr("3 messages read, 1 attachment saved"));
  EXPECT_EQ(m_err.str(), "");
}

TEST_F(ExtractCommandTest, BadUsageExitsTwoAndExtractsNothing) {
  const std::string out = OutDir();
  const std::string message = Fixture("basic/one-attachment.eml");
  // Each case must be refused as a whole; the empty folder afterwards shows that none of them
  // extracted anything first.
  const std::vector<std::vector<std::string>> cases = {
      {message},                                             // no output folder
      {"-o", out},                                           // no message
      {"-o", (m_temp.path() / "missing").string(), message}, // folder does not exist
      {"-o", message, message},                              // a file, not a folder
      {"--bogus", "-o", out, message},                       // unknown option
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_EQ(Run(args), kExitUsage);
    // A usage error always explains itself on standard error.
    EXPECT_NE(m_err.str(), "");
  }
  EXPECT_TRUE(test::ListFolder(out).empty());
}

TEST_F(ExtractCommandTest, HelpGoesToTheOutputAndExitsZero) {
  EXPECT_EQ(Run({"--help"}), kExitAllRead);
  // Help goes to standard output and lists the options and all three exit codes.
  for (const char* word : {"-o,--output", "--ext", "--quiet", "--version", "Exit codes:", "  0  ", "  1  ", "  2  "}) {
    EXPECT_NE(m_out.str().find(word), std::string::npos) << word;
  }
  EXPECT_EQ(m_err.str(), "");
}

TEST_F(ExtractCommandTest, VersionNamesTheProgramAndTheGMimeInUseAndExitsZeroWithoutOtherArguments) {
  // The library's own variables: the version loaded, whatever the headers said.
  const std::string gmime = std::to_string(gmime_major_version) + "." + std::to_string(gmime_minor_version) + "." +
                            std::to_string(gmime_micro_version);
  // Both the long and the short flag print the same two lines and nothing else. PW_PROJECT_VERSION
  // is a string literal pasted into the expected text.
  for (const char* flag : {"--version", "-V"}) {
    SCOPED_TRACE(flag);
    EXPECT_EQ(Run({flag}), kExitAllRead);
    EXPECT_EQ(m_out.str(), "parcelwick-extract " PW_PROJECT_VERSION "\nGMime " + gmime + "\n");
    EXPECT_EQ(m_err.str(), "");
  }
}

TEST_F(ExtractCommandTest, TheSummaryCountsMessagesAndFilesAndQuietLeavesItOut) {
  const std::string out = OutDir();
  const std::string one = Fixture("basic/one-attachment.eml");
  const std::string three = Fixture("basic/three-attachments.eml");
  EXPECT_EQ(Run({"-o", out, one, three}), kExitAllRead);
  // Sizes and times vary, so they are matched as runs of digits and dots. "Done." comes on its own
  // line before the summary.
  EXPECT_THAT(m_out.str(), testing::MatchesRegex("Done\\.\n2 messages read, 4 attachments saved \\([0-9.]+ MiB\\) in "
                                                 "[0-9.]+ s, 0 errors\\.\n"));
  // --quiet empties standard output while the run still succeeds.
  EXPECT_EQ(Run({"--quiet", "-o", OutDir(), one}), kExitAllRead);
  EXPECT_EQ(m_out.str(), "");
  EXPECT_EQ(m_err.str(), "");
}

TEST_F(ExtractCommandTest, AMessageWhoseInlinePartsGaveNoFileIsNamedInTheRunsSummaryAndFailsTheRun) {
  const std::string inlineOnly = Fixture("basic/inline-text-only.eml");
  const std::string one = Fixture("basic/one-attachment.eml");
  EXPECT_EQ(Run({"-o", OutDir(), one, inlineOnly}), kExitSomeFailed);
  // The run's closing message, its line ends made plain, one path a line.
  EXPECT_EQ(m_out.str().rfind(std::string("Error 84-9\n\nPlease email ") + common::kSupportAddress +
                                  " a screenshot of this message.\n\nEML file/s:\n\n" + inlineOnly +
                                  "\n\nhave unknown type of attachments inside instead of normal attachments.\n",
                              0),
            0u)
      << m_out.str();
  // The closing message is printed instead of "Done.", and it opens standard output: the rfind
  // from position 0 above is a starts-with check.
  EXPECT_EQ(m_out.str().find("Done."), std::string::npos);
  EXPECT_EQ(m_err.str(), "");
  // With -q the closing message is left out as well, but the run still fails.
  EXPECT_EQ(Run({"-q", "-o", OutDir(), inlineOnly}), kExitSomeFailed);
  EXPECT_EQ(m_out.str(), "");
  EXPECT_EQ(m_err.str(), "");
}

TEST_F(ExtractCommandTest, TheProgressBarIsDrawnOnlyOnATerminalAndErasedAtTheEnd) {
  const std::string message = Fixture("basic/one-attachment.eml");
  EXPECT_EQ(Run({"-o", OutDir(), message}, true), kExitAllRead);
  // The bar starts with a carriage return, so each redraw overwrites the previous one on the same
  // line.
  EXPECT_EQ(m_err.str().rfind("\r[", 0), 0u) << m_err.str();
  // The folder walk's count runs beside the run: the first bar may come
  // before or after it is final ("0/1" or "0/1+ (still counting)").
  EXPECT_NE(m_err.str().find(" 0/"), std::string::npos) << m_err.str();
  // "\r\033[K" returns to the start of the line and erases to its end, which removes the last bar.
  EXPECT_TRUE(m_err.str().ends_with("\r\033[K")) << m_err.str();
  // -q silences the bar even on a terminal, and a standard error that is not a terminal never gets
  // one.
  EXPECT_EQ(Run({"-q", "-o", OutDir(), message}, true), kExitAllRead);
  EXPECT_EQ(m_err.str(), "");
  EXPECT_EQ(Run({"-o", OutDir(), message}, false), kExitAllRead);
  EXPECT_EQ(m_err.str(), "");
}

TEST_F(ExtractCommandTest, OnOneTerminalTheBarGivesWayToTheFlushAndThatToTheClosingMessage) {
  // Standard output and error on one terminal: the flush has a line of its
  // own, and "Done." starts a clean line instead of trailing the bar.
  const std::string out = OutDir();
  const std::string message = Fixture("basic/one-attachment.eml");
  const char* const argv[] = {"parcelwick-extract", "-o", out.c_str(), message.c_str()};
  std::ostringstream terminal;
  // One stream receives both outputs, so the bar's erasures and the messages interleave as a
  // shared terminal would show them; argc 4 matches argv's four entries.
  EXPECT_EQ(RunExtractCommand(4, argv, terminal, terminal, true), kExitAllRead);
  EXPECT_NE(terminal.str().find("\r\033[KWriting the saved files to the disk\r\033[KDone.\n"), std::string::npos)
      << terminal.str();
}

TEST_F(ExtractCommandTest, AnErrorReportErasesTheProgressBarFirst) {
  const std::string out = OutDir();
  const std::string gone = (m_temp.path() / "gone.eml").string();
  EXPECT_EQ(Run({"-o", out, Fixture("basic/one-attachment.eml"), gone}, true), kExitSomeFailed);
  // The erase sequence comes right before the report line, so the report never trails a half-drawn
  // bar.
  EXPECT_NE(m_err.str().find("\r\033[Kparcelwick-extract: " + gone + ": cannot open"), std::string::npos)
      << m_err.str();
}

TEST(ProgressTextTest, BarSummaryAndThroughput) {
  RunTally tally;
  tally.messagesDone = 5;
  tally.messagesTotal = 20;
  tally.savedFiles = 1;
  tally.savedBytes = 3 * 1024 * 1024;
  tally.seconds = 2.0;
  // 8 × 5/20 = 2 filled cells. 5 messages in 2 s shows "2 msg/s", and 3 MiB in 2 s is 1.5 MiB/s.
  // The 15 messages left, at 2.5 a second, take 6 s, shown as "0:06".
  EXPECT_EQ(FormatProgressBar(tally, 8), "\r[##......] 5/20 messages, 2 msg/s, 1.5 MiB/s, 0:06 left");
  tally.totalKnown = false; // the walk still counting: no estimate yet
  // An unfinished count adds "+ (still counting)" and drops the time left.
  EXPECT_EQ(FormatProgressBar(tally, 8), "\r[##......] 5/20+ (still counting) messages, 2 msg/s, 1.5 MiB/s");
  tally.totalKnown = true;
  EXPECT_EQ(FormatSummary(tally), "5 messages read, 1 attachment saved (3.0 MiB) in 2.00 s, 0 errors.\n");
  tally.messagesDone = 1;
  tally.errors = 1;
  // One message and one error take singular nouns.
  EXPECT_EQ(FormatSummary(tally), "1 message read, 1 attachment saved (3.0 MiB) in 2.00 s, 1 error.\n");
  tally.messagesTotal = 0; // nothing to do: no division by zero, an empty bar
  tally.messagesDone = 0;
  tally.seconds = 0;
  // With no time elapsed, both rates print as zero.
  EXPECT_EQ(FormatProgressBar(tally, 4), "\r[....] 0/0 messages, 0 msg/s, 0.0 MiB/s");
}

TEST(FormatFailureLineTest, OneLinePathFirstThenWhatFailedAndWhere) {
  // The brackets keep only the trailing module and procedure names of this location, followed by
  // the line number.
  const std::string location = "in Quillnest2021/08/31.modEML.ExtractAttachmentFromEML ";
  struct Case {
    common::FailureReport report;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{location, 124, "Cannot save /o/m_a.pdf: Operation not permitted", "/o/m_a.pdf"},
       "parcelwick-extract: /o/m_a.pdf: cannot save: Operation not permitted [modEML.ExtractAttachmentFromEML line "
       "124]\n"},
      {{location, 108, "The message /m.eml nests its parts\r\ntoo deep.", "/m.eml"},
       "parcelwick-extract: /m.eml: the message nests its parts too deep. [modEML.ExtractAttachmentFromEML line "
       "108]\n"},
      // A path the description does not hold, and an upper-case word, stay as they are.
      {{location, 126, "EOF before the body", "/m.eml"},
       "parcelwick-extract: /m.eml: EOF before the body [modEML.ExtractAttachmentFromEML line 126]\n"},
      {{"in Quillnest2021/08/31.modBase64.Base64Decode ", 110, "Bad Base64 string.", ""},
       "parcelwick-extract: Bad Base64 string. [modBase64.Base64Decode line 110]\n"},
  };
  // The report's path goes first. Where the description holds that path, it is dropped from the
  // description and the leading word is lower-cased: "Cannot save /o/m_a.pdf: ..." becomes "cannot
  // save: ...". Line breaks become one blank, and an empty path leaves no path prefix.
  for (const auto& c : cases) {
    EXPECT_EQ(FormatFailureLine(c.report), c.line);
  }
}

} // namespace
} // namespace pw::cli
