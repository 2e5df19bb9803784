// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/extraction_run.h"

#include <gtest/gtest.h>

#include "support/fake_host.h"
#include "support/report_recorder.h"
#include "support/temp_dir.h"

namespace pw::extract {
namespace {

using common::CursorState;

// Full path of a fixture message in the test data's eml folder.
std::string Fixture(const std::string& name) { return (test::TestDataDir() / "eml" / name).string(); }

class ExtractionRunTest : public test::TempDirTest {
protected:
  // Output folder text ends in a separator, so file names are appended to it directly.
  ExtractionRunTest() { m_host.outputFolder = m_temp.folderText(); }

  test::FakeHost m_host;
  common::SessionState m_state;
  test::ReportRecorder m_reports;
};

// Having no rows is checked before the output folder: even a folder that does not exist gives only
// "No files added.". No progress or cursor change follows, the earlier unrecognized list is kept,
// and the busy flag ends false.
TEST_F(ExtractionRunTest, AnEmptyListOnlySaysSo) {
  m_state.unrecognizedFilesList = "\r\n/earlier/run.eml";
  m_host.outputFolder = "/no/such/folder/";
  RunExtraction(m_host, m_state);
  EXPECT_EQ(m_host.messages, std::vector<std::string>{"No files added."}); // the list test comes first
  EXPECT_TRUE(m_host.progressValues.empty());
  EXPECT_TRUE(m_host.progressTexts.empty());
  EXPECT_TRUE(m_host.cursorStates.empty());
  EXPECT_EQ(m_state.unrecognizedFilesList, "\r\n/earlier/run.eml");
  EXPECT_FALSE(m_state.extractionBusy);
}

// Empty text, a plain file and a missing subfolder are each rejected before any event runs; the
// folder listing afterwards shows that "missing/" was not created.
TEST_F(ExtractionRunTest, AnOutputFolderThatIsNoFolderStopsBeforeAnyMessage) {
  const std::string file = m_temp.WriteFile("plain.txt", "x");
  for (const std::string& folder : {std::string(), file, m_temp.folderText() + "missing/"}) {
    SCOPED_TRACE(folder);
    test::FakeHost host;
    host.rows = {Fixture("basic/one-attachment.eml")};
    host.outputFolder = folder;
    RunExtraction(host, m_state);
    EXPECT_EQ(host.messages, std::vector<std::string>{"Folder does not exist. Please select another folder."});
    EXPECT_TRUE(host.progressValues.empty());
    EXPECT_EQ(host.eventsRun, 0);
    EXPECT_FALSE(m_state.extractionBusy);
  }
  EXPECT_EQ(test::ListFolder(m_temp.path()), std::vector<std::string>{"plain.txt"});
}

TEST_F(ExtractionRunTest, FourRowsShowTheirProgressAndEndWithDone) {
  m_host.rows = {Fixture("basic/one-attachment.eml"), Fixture("basic/no-attachment.eml"),
                 Fixture("basic/three-attachments.eml"), Fixture("basic/one-attachment.eml")};
  m_state.unrecognizedFilesList = "\r\n/earlier/run.eml";
  RunExtraction(m_host, m_state);

  // With four rows, each row sets its 1-based index times 100 divided by four: 25, 50, 75, 100;
  // the final 0 resets the bar.
  EXPECT_EQ(m_host.progressValues, (std::vector<int>{25, 50, 75, 100, 0}));
  EXPECT_EQ(m_host.progressTexts,
            (std::vector<std::string>{"Processing: one-attachment.eml", "Processing: no-attachment.eml",
                                      "Processing: three-attachments.eml", "Processing: one-attachment.eml",
                                      "Writing the saved files to the disk", "Progress Bar"}));
  // Eight Hourglass entries, as many as the event runs (two per row), then one Default at the end.
  std::vector<CursorState> cursors(8, CursorState::Hourglass);
  cursors.push_back(CursorState::Default);
  EXPECT_EQ(m_host.cursorStates, cursors);
  EXPECT_EQ(m_host.eventsRun, 8);
  EXPECT_EQ(m_host.messages, std::vector<std::string>{"Done."});
  // The list is emptied when the run starts, so the earlier run's entry is gone even though every
  // row here gave a file or had no attachment.
  EXPECT_EQ(m_state.unrecognizedFilesList, ""); // emptied at the start
  EXPECT_FALSE(m_state.extractionBusy);
  EXPECT_TRUE(m_reports.texts().empty());
  // The same message twice: its attachment is written again under a new name.
  EXPECT_EQ(test::ListFolder(m_temp.path()),
            (std::vector<std::string>{"one-attachment_a.pdf", "one-attachment_a1.pdf", "three-attachments_1_a.txt",
                                      "three-attachments_2_b.txt", "three-attachments_3_c.txt"}));
}

/// A message whose MIME boundary never occurs, so only the raw-text scan
/// finds its one inline part, and the decoder rejects that part's body.
constexpr const char* kRejectedInlinePart = "From: Cy <cy@example.org>\r\n"
                                            "Subject: A part nobody can decode\r\n"
                                            "MIME-Version: 1.0\r\n"
                                            "Content-Type: multipart/mixed; boundary=\"declared\"\r\n"
                                            "\r\n"
                                            "--actual\r\n"
                                            "Content-Type: application/octet-stream\r\n"
                                            "Content-Disposition: inline; filename=broken.bin\r\n"
                                            "Content-Transfer-Encoding: base64\r\n"
                                            "\r\n"
                                            "TW-u\r\n"
                                            "--actual--\r\n";

// Five rows, so the progress steps by 20. The inline-text-only message and the rejected one give
// no file and are named in the summary, which replaces "Done." and is also kept in the session
// state; the boundary-mismatch message still yields its two files.
TEST_F(ExtractionRunTest, MessagesThatGaveNoFileAreNamedInTheSummaryInstead) {
  const test::TempDir input;
  const std::string rejected = input.WriteFile("Rejected.eml", kRejectedInlinePart);
  m_host.rows = {Fixture("basic/one-attachment.eml"), Fixture("basic/inline-text-only.eml"),
                 Fixture("basic/no-attachment.eml"), rejected,
                 (test::TestDataDir() / "raw" / "boundary-mismatch.eml").string()};
  RunExtraction(m_host, m_state);

  // The summary is built from a list that starts with CR LF, so each path follows CR LF.
  const std::string expected = "Error 84-9\r\n\r\nPlease email support@parcelwick.example a screenshot of this "
                               "message.\r\n\rEML file/s:\r\n\r\n" +
                               m_host.rows[1] + "\r\n" + rejected +
                               "\r\n\r\nhave unknown type of attachments inside instead of normal attachments.";
  EXPECT_EQ(m_host.messages, std::vector<std::string>{expected}); // and no "Done."
  EXPECT_EQ(m_state.unrecognizedFilesList, expected);
  EXPECT_EQ(m_host.progressValues, (std::vector<int>{20, 40, 60, 80, 100, 0}));
  EXPECT_EQ(m_host.progressTexts.back(), "Progress Bar");
  EXPECT_EQ(m_reports.texts().size(), 1u); // the decoder's rejection of "TW-u"
  EXPECT_EQ(test::ListFolder(m_temp.path()),
            (std::vector<std::string>{"boundary-mismatch_1_dot_one.gif", "boundary-mismatch_2_note.txt",
                                      "one-attachment_a.pdf"}));
}

// Each event chance starts RunExtraction again; those nested calls add no message, progress value
// or file, and the busy flag is false once the outer run ends.
TEST_F(ExtractionRunTest, ASecondClickDuringTheRunIsAbsorbed) {
  m_host.rows = {Fixture("basic/one-attachment.eml"), Fixture("basic/no-attachment.eml")};
  int clicks = 0;
  m_host.onEvents = [&] {
    ++clicks;
    RunExtraction(m_host, m_state);
  };
  RunExtraction(m_host, m_state);
  // Twice per message, and as often as the flush took: each click absorbed.
  EXPECT_EQ(m_host.eventsRun, 4);
  // Every event chance was a click: the two per message plus those made during the flush.
  EXPECT_EQ(clicks, m_host.eventsRun + m_host.eventsRunWhileWritingOut);
  EXPECT_EQ(m_host.messages, std::vector<std::string>{"Done."});
  EXPECT_EQ(m_host.progressValues, (std::vector<int>{50, 100, 0}));
  EXPECT_EQ(test::ListFolder(m_temp.path()), std::vector<std::string>{"one-attachment_a.pdf"});
  EXPECT_FALSE(m_state.extractionBusy);
}

// The row count is taken once, when the run starts, so the two added rows are never processed. The
// progress, though, divides by the rows present when it is computed: 1 × 100 / 4 = 25 and 2 × 100
// / 4 = 50.
TEST_F(ExtractionRunTest, RowsAddedDuringTheRunWaitForTheNextRun) {
  m_host.rows = {Fixture("basic/one-attachment.eml"), Fixture("basic/no-attachment.eml")};
  m_host.onEvents = [&] {
    if (m_host.eventsRun == 1) {
      m_host.rows.push_back(Fixture("basic/three-attachments.eml"));
      m_host.rows.push_back(Fixture("basic/three-attachments.eml"));
    }
  };
  RunExtraction(m_host, m_state);
  // N stays 2; the progress uses the rows there are now.
  EXPECT_EQ(m_host.progressValues, (std::vector<int>{25, 50, 0}));
  EXPECT_EQ(test::ListFolder(m_temp.path()), std::vector<std::string>{"one-attachment_a.pdf"});
  EXPECT_EQ(m_host.messages, std::vector<std::string>{"Done."});
}

// The first event for the second row removes that row, so reading it fails with a report. The path
// read before is then processed again and saved under the next free name, "one-attachment_a1.pdf".
TEST_F(ExtractionRunTest, AMissingRowIsReportedAndTheRunGoesOn) {
  m_host.rows = {Fixture("basic/one-attachment.eml"), Fixture("basic/no-attachment.eml")};
  m_host.onEvents = [&] {
    if (m_host.eventsRun == 3) {
      m_host.rows.pop_back(); // as if the row had gone before it was read
    }
  };
  RunExtraction(m_host, m_state);
  ASSERT_GE(m_reports.texts().size(), 1u);
  EXPECT_EQ(m_reports.texts()[0].rfind("The list has no row 2.\r\nin Quillnest2021/08/31.Form1.PushButton2_Click "
                                       "at line 118\r\r",
                                       0),
            0u);
  // The previous path is processed again, under a fresh name.
  EXPECT_EQ(m_host.progressTexts[1], "Processing: one-attachment.eml");
  EXPECT_EQ(test::ListFolder(m_temp.path()),
            (std::vector<std::string>{"one-attachment_a.pdf", "one-attachment_a1.pdf"}));
  EXPECT_EQ(m_host.messages, std::vector<std::string>{"Done."});
  EXPECT_FALSE(m_state.extractionBusy);
}

// The summary text is pinned character for character, including the lone carriage return after the
// first sentence; the list's leading CR LF yields the blank line before the path.
TEST(UnrecognizedSummaryTest, IsBuiltCharacterForCharacter) {
  EXPECT_EQ(BuildUnrecognizedSummary("\r\nC:\\m\\a.eml"),
            "Error 84-9\r\n\r\nPlease email support@parcelwick.example a screenshot of this message.\r\n\rEML "
            "file/s:\r\n\r\nC:\\m\\a.eml\r\n\r\nhave unknown type of attachments inside instead of normal "
            "attachments.");
}

} // namespace
} // namespace pw::extract
