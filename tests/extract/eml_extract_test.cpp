// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/eml_extract.h"

#include <deque>
#include <optional>
#include <filesystem>

#include <gtest/gtest.h>

#include "common/error.h"

#include "support/fake_host.h"
#include "support/no_room_to_write.h"
#include "support/report_recorder.h"
#include "support/temp_dir.h"

namespace pw::extract {
namespace {

namespace fs = std::filesystem;

using Files = std::vector<std::string>;

class ExtractAttachmentFromEMLTest : public test::TempDirTest {
protected:
  // The output folder is set to the folder's text form, which already ends in a separator: the
  // report below is matched as folderText() followed directly by "x_2_b.txt".
  ExtractAttachmentFromEMLTest() { m_host.outputFolder = m_temp.folderText(); }

  /// The fixture copied into the temporary folder under `name`.
  std::string Message(const std::string& fixture, const std::string& name) {
    // Input messages go into the "in" subfolder of the output folder, so OutputNames() has to drop
    // "in" to leave only what the extraction wrote.
    return m_temp.WriteFile("in/" + name, test::ReadFileBytes(test::TestDataDir() / "eml" / fixture));
  }

  // Uses the fixture's host and session state; tests that need another host call
  // ExtractAttachmentFromEML themselves and pass m_state.
  void Extract(const std::string& path) { ExtractAttachmentFromEML(path, m_host, m_state); }

  std::string Output(const std::string& name) { return test::ReadFileBytes(m_temp.path() / name); }

  // The expected lists below are in name order (for example "noext_a.pdf" before "x.old_a.pdf"),
  // so these comparisons rely on ListFolder giving names in that order.
  Files OutputNames() {
    Files names = test::ListFolder(m_temp.path());
    names.erase(std::remove(names.begin(), names.end(), "in"), names.end());
    return names;
  }

  test::FakeHost m_host;
  common::SessionState m_state;
  test::ReportRecorder m_reports;
};

// A message with a single attachment is saved as base name, "_", attachment name: "x.eml" holding
// "a.pdf" gives "x_a.pdf", with no ordinal between them.
TEST_F(ExtractAttachmentFromEMLTest, OneAttachmentGetsNoOrdinal) {
  Extract(Message("basic/one-attachment.eml", "x.eml"));
  EXPECT_EQ(OutputNames(), Files{"x_a.pdf"});
  EXPECT_TRUE(m_reports.texts().empty());
}

// With several attachments, each gets its 1-based position before its name, in message order:
// x_1_a.txt, x_2_b.txt, x_3_c.txt.
TEST_F(ExtractAttachmentFromEMLTest, SeveralAttachmentsAreNumberedInOrder) {
  Extract(Message("basic/three-attachments.eml", "x.eml"));
  EXPECT_EQ(OutputNames(), (Files{"x_1_a.txt", "x_2_b.txt", "x_3_c.txt"}));
  EXPECT_EQ(Output("x_1_a.txt"), "alpha");
  EXPECT_EQ(Output("x_3_c.txt"), "charlie");
}

// Only the text after the last dot is dropped, so "x.old.eml" keeps "x.old"; "noext" has no dot
// and is used whole.
TEST_F(ExtractAttachmentFromEMLTest, BaseNameLosesOnlyTheLastExtension) {
  Extract(Message("basic/one-attachment.eml", "x.old.eml"));
  Extract(Message("basic/one-attachment.eml", "noext"));
  EXPECT_EQ(OutputNames(), (Files{"noext_a.pdf", "x.old_a.pdf"}));
}

// A name that is already taken gets a number before its extension ("x_2_b.txt" becomes
// "x_2_b1.txt"); the first file keeps its bytes and nothing is reported.
TEST_F(ExtractAttachmentFromEMLTest, ASecondRunAddsNumberedCopiesAndLeavesTheFirstAlone) {
  const std::string path = Message("basic/three-attachments.eml", "x.eml");
  Extract(path);
  const std::string first = Output("x_2_b.txt");
  Extract(path);
  EXPECT_EQ(OutputNames(), (Files{"x_1_a.txt", "x_1_a1.txt", "x_2_b.txt", "x_2_b1.txt", "x_3_c.txt", "x_3_c1.txt"}));
  EXPECT_EQ(Output("x_2_b.txt"), first);
  EXPECT_EQ(Output("x_2_b1.txt"), first);
  EXPECT_TRUE(m_reports.texts().empty());
}

// An attachment with no name leaves only the base name and the underscore.
TEST_F(ExtractAttachmentFromEMLTest, NamelessAttachmentEndsInTheUnderscore) {
  Extract(Message("basic/no-name.eml", "x.eml"));
  EXPECT_EQ(OutputNames(), Files{"x_"});
  EXPECT_EQ(Output("x_"), "unnamed content");
}

// Every name must end up inside the output folder: the parent folder is checked for "evil.sh" so
// that nothing escapes.
TEST_F(ExtractAttachmentFromEMLTest, HostileNamesStayInsideTheOutputFolder) {
  Extract(Message("broken/hostile-names.eml", "x.eml"));
  // The trailing dots of "x_3_.." would vanish on Windows: they become "_".
  EXPECT_EQ(OutputNames(), (Files{"x_1_.._.._evil.sh", "x_2_a_b_c", "x_3___"}));
  EXPECT_EQ(Output("x_1_.._.._evil.sh"), "echo evil");
  EXPECT_FALSE(fs::exists(m_temp.path().parent_path() / "evil.sh"));
}

// Attached messages take a file name with ".eml" added; the first here is named after its subject.
TEST_F(ExtractAttachmentFromEMLTest, AttachedMessageIsNamedBySubject) {
  Extract(Message("basic/nested-message.eml", "fwd.eml"));
  EXPECT_EQ(OutputNames(), (Files{"fwd_1_Quarterly figures.eml", "fwd_2_named.eml"}));
}

// A folder path without a trailing separator still receives the files inside it, not beside it
// under a joined name.
TEST_F(ExtractAttachmentFromEMLTest, OutputFolderWithoutSeparatorStillReceivesTheFiles) {
  m_host.outputFolder = m_temp.path().string();
  Extract(Message("basic/one-attachment.eml", "x.eml"));
  EXPECT_EQ(OutputNames(), Files{"x_a.pdf"});
}

/// A host whose output folder changes every time it is read.
class MovingFolderHost : public test::FakeHost {
public:
  // Each read returns the front folder and rotates it to the back, so with two folders the reads
  // go one, two, one.
  std::string OutputFolderText() const override {
    const std::string folder = folders.front();
    folders.push_back(folders.front());
    folders.pop_front();
    return folder;
  }
  // Mutable because OutputFolderText() is const but has to rotate the queue.
  mutable std::deque<std::string> folders;
};

// Three attachments spread over two alternating folders: the first and third land in "one" and the
// second in "two", which shows the folder is read once per attachment, not once per message.
TEST_F(ExtractAttachmentFromEMLTest, OutputFolderIsReadAfreshForEveryAttachment) {
  fs::create_directories(m_temp.path() / "one");
  fs::create_directories(m_temp.path() / "two");
  MovingFolderHost host;
  host.folders = {(m_temp.path() / "one").string(), (m_temp.path() / "two").string()};
  ExtractAttachmentFromEML(Message("basic/three-attachments.eml", "x.eml"), host, m_state);
  EXPECT_EQ(test::ListFolder(m_temp.path() / "one"), (Files{"x_1_a.txt", "x_3_c.txt"}));
  EXPECT_EQ(test::ListFolder(m_temp.path() / "two"), Files{"x_2_b.txt"});
}

/// A host whose disk is full while its second attachment is saved.
class FullForTheSecondFileHost : public test::FakeHost {
public:
  // Only the second read, the one made for the second attachment, creates a NoRoomToWrite; every
  // other read destroys it, so only that one save runs under it.
  std::string OutputFolderText() const override {
    ++m_reads;
    if (m_reads == 2) {
      m_full.emplace();
    } else {
      m_full.reset();
    }
    return test::FakeHost::OutputFolderText();
  }

private:
  mutable int m_reads = 0;
  mutable std::optional<test::NoRoomToWrite> m_full;
};

// The failed save gives exactly one report, with the full target path and the system's "File too
// large"; attachments one and three are still written.
TEST_F(ExtractAttachmentFromEMLTest, EveryFailedSaveIsReportedAndTheOthersGoOn) {
  FullForTheSecondFileHost host;
  host.outputFolder = m_temp.folderText();
  ExtractAttachmentFromEML(Message("basic/three-attachments.eml", "x.eml"), host, m_state);
  EXPECT_EQ(OutputNames(), (Files{"x_1_a.txt", "x_3_c.txt"}));
  ASSERT_EQ(m_reports.texts().size(), 1u);
  const std::string& report = m_reports.texts()[0];
  EXPECT_NE(report.find("Cannot write " + m_temp.folderText() + "x_2_b.txt: File too large"), std::string::npos)
      << report;
  // The report's tail names the procedure and place in the exact form the test pins, ending in two
  // carriage returns.
  EXPECT_NE(report.find("\r\nin Quillnest2021/08/31.modEML.ExtractAttachmentFromEML at line 124\r\r"),
            std::string::npos)
      << report;
}

// Here NoRoomToWrite lasts for the whole call; the single-attachment save reports from a different
// place than the numbered save in the test above.
TEST_F(ExtractAttachmentFromEMLTest, AFailedSaveOfTheOnlyAttachmentIsReportedAtItsOwnLine) {
  const std::string message = Message("basic/one-attachment.eml", "x.eml");
  const test::NoRoomToWrite full;
  Extract(message);
  ASSERT_EQ(m_reports.texts().size(), 1u);
  EXPECT_NE(m_reports.texts()[0].find("at line 126\r\r"), std::string::npos) << m_reports.texts()[0];
}

// The first attachment is saved into the temporary folder; the second read gives a missing folder,
// and OutputFolderFailure leaves the call with that path without its trailing separator.
TEST_F(ExtractAttachmentFromEMLTest, AnOutputFolderThatFailsStopsTheMessageAfterWhatWasSaved) {
  const std::string missing = (m_temp.path() / "missing").string();
  MovingFolderHost host;
  host.folders = {m_temp.folderText(), missing + "/"};
  try {
    ExtractAttachmentFromEML(Message("basic/three-attachments.eml", "x.eml"), host, m_state);
    // Reached only if no exception came out of the extraction.
    ADD_FAILURE() << "the failure of the folder must reach the run";
  } catch (const common::OutputFolderFailure& failure) {
    EXPECT_EQ(failure.path(), missing);
    EXPECT_EQ(std::string(failure.what()),
              "The output folder " + missing + " cannot be written: No such file or directory");
  }
  EXPECT_EQ(OutputNames(), Files{"x_1_a.txt"});
  // The exception is not reported here; only the caller that catches it reports it.
  EXPECT_TRUE(m_reports.texts().empty()) << "the run reports it, once";
}

// A path that does not exist gives one report titled "Application Error", naming the path and the
// procedure, and writes nothing.
TEST_F(ExtractAttachmentFromEMLTest, AMissingMessageIsReportedOnceAndWritesNothing) {
  const std::string path = (m_temp.path() / "in" / "gone.eml").string();
  Extract(path);
  EXPECT_TRUE(OutputNames().empty());
  ASSERT_EQ(m_reports.texts().size(), 1u);
  EXPECT_NE(m_reports.texts()[0].find(path), std::string::npos);
  EXPECT_NE(m_reports.texts()[0].find("ExtractAttachmentFromEML at line 108"), std::string::npos);
  EXPECT_EQ(m_reports.titles()[0], "Application Error");
}

// A message without attachments and an empty file both write nothing, report nothing and add
// nothing to the unrecognized list.
TEST_F(ExtractAttachmentFromEMLTest, MessagesWithoutAttachmentWriteNothingAndReportNothing) {
  Extract(Message("basic/no-attachment.eml", "x.eml"));
  Extract(m_temp.WriteFile("in/empty.eml", ""));
  EXPECT_TRUE(OutputNames().empty());
  EXPECT_TRUE(m_reports.texts().empty());
  EXPECT_TRUE(m_state.unrecognizedFilesList.empty());
  EXPECT_TRUE(m_host.progressTexts.empty()); // the raw-text parser did not run
}

// For this fixture the parsed message object misses the inline parts, so the raw-text scan
// extracts them: a 43-byte GIF and a text part. It posts one progress text per part, numbered from
// 1.
TEST_F(ExtractAttachmentFromEMLTest, InlinePartsTheMessageObjectCannotSeeComeFromTheRawText) {
  const std::string path =
      m_temp.WriteFile("in/x.eml", test::ReadFileBytes(test::TestDataDir() / "raw" / "boundary-mismatch.eml"));
  Extract(path);
  EXPECT_EQ(OutputNames(), (Files{"x_1_dot_one.gif", "x_2_note.txt"}));
  EXPECT_EQ(Output("x_1_dot_one.gif").substr(0, 6), "GIF89a");
  EXPECT_EQ(Output("x_1_dot_one.gif").size(), 43u);
  EXPECT_EQ(Output("x_2_note.txt"), "Hello, world!");
  EXPECT_EQ(m_host.progressTexts, (Files{"Processing: x.eml [1]", "Processing: x.eml [2]"}));
  EXPECT_TRUE(m_reports.texts().empty());
  EXPECT_TRUE(m_state.unrecognizedFilesList.empty());
}

TEST_F(ExtractAttachmentFromEMLTest, InlinePartsThatGiveNoFileNameTheMessageInTheSummary) {
  // Inline parts without file names, and the same broken message saved with
  // line feeds only: the raw-text parser runs and finds nothing to write.
  const std::string named = Message("basic/inline-text-only.eml", "x.eml");
  // The same message with every carriage return removed, so its lines end in line feeds only.
  std::string lineFeeds = test::ReadFileBytes(test::TestDataDir() / "raw" / "boundary-mismatch.eml");
  std::erase(lineFeeds, '\r');
  const std::string bare = m_temp.WriteFile("in/y.eml", lineFeeds);
  Extract(named);
  Extract(bare);
  EXPECT_TRUE(OutputNames().empty());
  EXPECT_TRUE(m_reports.texts().empty());
  // Each message that gave no file is added as CR LF followed by its path, in the order of the
  // calls.
  EXPECT_EQ(m_state.unrecognizedFilesList, "\r\n" + named + "\r\n" + bare);
}

// In these cases a raw-text parse is wanted only when the text holds "multipart" and "inline;", in
// any letter case; "inline" with no semicolon after it, or no "multipart", gives false, and so
// does empty text.
TEST(NeedsRawTextParseTest, WantsMultipartAndInlineInAnyLetterCase) {
  struct Case {
    std::string_view text;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"Content-Type: Multipart/mixed\nContent-Disposition: inline; x", true},
      {"MULTIPART\nX: Inline;", true},
      {"multipart only, disposition: inline", false},
      {"Content-Disposition: inline; no multi-part word", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NeedsRawTextParse(c.text), c.expected);
  }
}

} // namespace
} // namespace pw::extract
