// SPDX-License-Identifier: GPL-3.0-or-later
#include "filelist/add_folder.h"

#include <filesystem>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/error.h"
#include "filelist/add_folder_command.h"
#include "support/fake_host.h"
#include "support/report_recorder.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace pw::filelist {
namespace {

namespace fs = std::filesystem;
using test::RowsWithoutPrivileges;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

// Builds a file tree under the temporary folder and runs the command against it through FakeHost.
class AddFolderTest : public test::TempDirTest {
protected:
  /// The root of the tree each test builds.
  std::string Root() const { return m_temp.path().string(); }
  std::string At(const std::string& relative) const { return Root() + "/" + relative; }
  void Touch(const std::string& relative) const { m_temp.WriteFile(relative, "x"); }
  void Folder(const std::string& relative) const { fs::create_directories(At(relative)); }

  /// Runs the add-folder command with `extension` as the answer and the
  /// tree's root as the chosen folder; returns the rows.
  std::vector<std::string> AddFolder(const std::string& extension) {
    // Queues one extension answer and one folder answer; rows pile up across calls, which is why
    // some tests clear m_host.rows between runs.
    m_host.promptAnswers.push_back(extension);
    m_host.folderAnswers.push_back(Root());
    AddAllFilesInFolder(m_host, m_state);
    return m_host.rows;
  }

  /// The paths relative to the root, so that expectations read short.
  std::vector<std::string> Relative(const std::vector<std::string>& rows) const {
    std::vector<std::string> out;
    for (const std::string& row : rows) {
      // rfind at position 0 is a starts-with test; any row outside the tree gets the OUTSIDE:
      // prefix so that it shows up in the failure message.
      out.push_back(row.rfind(Root() + "/", 0) == 0 ? row.substr(Root().size() + 1) : "OUTSIDE:" + row);
    }
    return out;
  }

  test::FakeHost m_host;
  // Carries values between commands, such as the folder where browsing starts.
  common::SessionState m_state;
  test::ReportRecorder m_reports;
};

// Matching ignores case, skips names starting with ~ or a dot, needs the extension at the end of
// the name, and never lists a folder even when its name matches; names come in byte order, so
// "B.EML" sorts before "a.eml".
TEST_F(AddFolderTest, ExtensionTildeNamesAndDotFilesAreFiltered) {
  for (const char* name : {"a.eml", "B.EML", "c.txt", "~a.eml", ".hidden.eml", "d.eml.bak", "noext"}) {
    Touch(name);
  }
  Folder("folder.eml");
  EXPECT_THAT(Relative(AddFolder("eml")), ElementsAre("B.EML", "a.eml"));
  m_host.rows.clear();
  EXPECT_THAT(Relative(AddFolder("*")), ElementsAre("B.EML", "a.eml", "c.txt", "d.eml.bak", "noext"));
  m_host.rows.clear();
  EXPECT_THAT(Relative(AddFolder("txt")), ElementsAre("c.txt"));
  EXPECT_THAT(m_reports.texts(), IsEmpty());
}

// The root's files come first, then each level in turn with folders sorted by name; ".hidden" is
// entered even though dot files are skipped, and c contributes nothing.
TEST_F(AddFolderTest, WalksBreadthFirstWithNamesSortedAndHiddenFoldersEntered) {
  for (const char* name : {"top.eml", "b/b1.eml", "b/deep/d1.eml", "b/deep/deeper/x.eml", "a/a1.eml", "a/a2.eml",
                           ".hidden/h.eml", "c/~lock.eml", "c/.dot.eml"}) {
    Touch(name);
  }
  EXPECT_THAT(Relative(AddFolder("eml")), ElementsAre("top.eml", ".hidden/h.eml", "a/a1.eml", "a/a2.eml", "b/b1.eml",
                                                      "b/deep/d1.eml", "b/deep/deeper/x.eml"));
}

TEST_F(AddFolderTest, CollectionHoldsTheStartThenEachLevel) {
  for (const char* name : {"b/deep", "a/x/y", "c"}) {
    Folder(name);
  }
  FolderCollection folders{Root() + "/"};
  // With true, the start comes first, then every folder of depth one, then depth two and so on,
  // each path ending in "/"; with false, only the direct subfolders are collected.
  GetSubDirectories2016(m_host, folders, true);
  EXPECT_THAT(Relative(folders), ElementsAre("", "a/", "b/", "c/", "a/x/", "b/deep/", "a/x/y/"));
  // The walk handed control to the host's event processing at least once.
  EXPECT_GT(m_host.eventsRun, 0);

  FolderCollection oneLevel{Root() + "/"};
  GetSubDirectories2016(m_host, oneLevel, false);
  EXPECT_THAT(Relative(oneLevel), ElementsAre("", "a/", "b/", "c/"));
}

TEST_F(AddFolderTest, UnreadableFolderIsDroppedSilentlyWhileSiblingsAreListed) {
  for (const char* name : {"a/a.eml", "b/b.eml", "b/inner/i.eml", "c/c.eml"}) {
    Touch(name);
  }
  // The unprivileged user needs to reach the tree; only b stays closed.
  ASSERT_EQ(::chmod(Root().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(At("b").c_str(), 0), 0);
  std::size_t reports = 0;
  const auto rows = RowsWithoutPrivileges([&] {
    test::ReportRecorder inner;
    auto result = AddFolder("eml");
    reports = inner.texts().size();
    // Any error report turns the result into a sentinel, so the expectation also proves that the
    // unreadable folder was dropped silently.
    return reports == 0 ? result : std::vector<std::string>{"REPORTED"};
  });
  // b/inner/i.eml is missing as well, because b itself cannot be listed.
  EXPECT_THAT(Relative(rows), ElementsAre("a/a.eml", "c/c.eml"));
}

TEST_F(AddFolderTest, OneHundredFiftyFilesInOneFolderAllCome) {
  std::vector<std::string> expected;
  for (int i = 0; i < 150; ++i) {
    char name[16];
    // Zero-padding the numbers makes name order equal creation order; "m149.eml" fits in the
    // 16-byte buffer.
    std::snprintf(name, sizeof name, "m%03d.eml", i);
    Touch(name);
    expected.emplace_back(name);
  }
  EXPECT_THAT(Relative(AddFolder("eml")), ElementsAreArray(expected));
  EXPECT_THAT(GetFilesInFolder(Root(), "*.eml"), ElementsAreArray(expected));
}

TEST_F(AddFolderTest, SameFolderAddedTwiceGivesEveryFileTwice) {
  Touch("a.eml");
  Touch("sub/b.eml");
  AddFolder("eml");
  // Rows from the first call are still there and the second call adds the same files again.
  EXPECT_THAT(Relative(AddFolder("eml")), ElementsAre("a.eml", "sub/b.eml", "a.eml", "sub/b.eml"));
}

TEST_F(AddFolderTest, LinkLoopsAndTwoLinksToOneFolderAreWalkedOnce) {
  Touch("a.eml");
  Touch("sub/b.eml");
  fs::create_directory_symlink(Root(), At("sub/loop"));
  fs::create_directory_symlink(At("sub"), At("sub/self"));
  test::TempDir outside;
  outside.WriteFile("o.eml", "x");
  fs::create_directory_symlink(outside.path(), At("l1"));
  fs::create_directory_symlink(outside.path(), At("l2"));
  // sub/loop and sub/self lead back to folders already walked, and l2 leads to the same folder as
  // l1, so only l1 (the first in sort order) is entered; l1/o.eml still comes before sub/b.eml
  // because both are at depth one and l1 sorts first.
  EXPECT_THAT(Relative(AddFolder("eml")), ElementsAre("a.eml", "l1/o.eml", "sub/b.eml"));
}

TEST_F(AddFolderTest, NamesWithControlCharactersOrNonTextAreNotEnteredButQuestionMarksAre) {
  for (const char* name : {"ctl\x01/x.eml", "ques?/x.eml", "bad\xFF/x.eml", "c1\xC2\x85/x.eml", "caf\xC3\xA9/ok.eml",
                           "euro\xE2\x82\xAC/ok.eml"}) {
    Touch(name);
  }
  // The folder with byte 0x01, the one with a lone 0xFF byte and the one containing the pair C2 85
  // are skipped; a question mark is accepted under the path style the command uses here.
  EXPECT_THAT(Relative(AddFolder("eml")), ElementsAre("caf\xC3\xA9/ok.eml", "euro\xE2\x82\xAC/ok.eml", "ques?/x.eml"));
}

TEST_F(AddFolderTest, LongFolderPathsAreWalkedToTheBottom) {
  // Paths past 260 characters, the limit of Windows paths, are ordinary here.
  const std::string level1 = std::string(258 - Root().size() - 2, 'a'); // Root/level1/ is 258 characters
  const std::string level2 = level1 + "/" + std::string(10, 'b');       // 269 characters with its separator
  std::string level3 = level2;
  for (int i = 0; i < 8; ++i) {
    // Eight more levels of 201 characters each add 1,608 characters.
    level3 += "/" + std::string(200, static_cast<char>('c' + i)); // far past 1,024 characters
  }
  Touch(level1 + "/one.eml");
  Touch(level2 + "/two.eml");
  Touch(level2 + "/c/three.eml");
  Touch(level3 + "/four.eml");
  // Files come out shallow to deep, as in the breadth-first walk.
  EXPECT_THAT(Relative(AddFolder("eml")),
              ElementsAre(level1 + "/one.eml", level2 + "/two.eml", level2 + "/c/three.eml", level3 + "/four.eml"));
  EXPECT_THAT(m_reports.texts(), IsEmpty());
}

TEST(WalkLengthLimit, OnlyWindowsPathsHaveOne) {
  // The long-path test above depends on POSIX paths having no limit.
  EXPECT_EQ(WalkLengthLimit(common::PathStyle::Windows), std::optional<std::size_t>(260));
  EXPECT_EQ(WalkLengthLimit(common::PathStyle::Posix), std::nullopt);
}

TEST(HasUnsupportedChars, RefusesControlCharactersNonTextAndOnWindowsQuestionMarks) {
  const struct {
    const char* name;
    bool onWindows;
    bool onPosix;
  } cases[] = {{"", false, false},
               {"Inbox 2021", false, false},
               {"caf\xC3\xA9", false, false},
               {"\xE2\x82\xAC", false, false},
               {"\xE6\x97\xA5", false, false},
               {"a\tb", true, true},
               {"a?", true, false},
               {"?", true, false},
               {"\x7F", true, true},
               {"\xC2\x80", true, true},
               {"\xC2\x9F", true, true},
               {"\xC2\xA0", false, false},
               {"\xFE", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    EXPECT_EQ(HasUnsupportedChars(c.name, common::PathStyle::Windows), c.onWindows);
    EXPECT_EQ(HasUnsupportedChars(c.name, common::PathStyle::Posix), c.onPosix);
  }
}

TEST(MatchesPattern, WildcardsIgnoreAsciiCase) {
  const struct {
    const char* name;
    const char* pattern;
    bool matches;
  } cases[] = {{"a.eml", "*.eml", true},
               {"A.EML", "*.eml", true},
               {"a.b.eml", "*.eml", true},
               {"a.emlx", "*.eml", false},
               {"eml", "*.eml", false},
               {".eml", "*.eml", true},
               {"noext", "*.*", true},
               {"x", "*", true},
               {"a.txt", "*.t?t", true},
               {"a.tt", "*.t?t", false},
               {"[a].eml", "*.eml", true},
               {"a.eml", "*.[e]ml", false},
               // Several patterns: any of them.
               {"a.mbox", "*.eml;*.mbox", true},
               {"a.EML", "*.eml;*.mbox", true},
               {"a.msg", "*.eml;*.mbox", false},
               {"a.emlx", "*.eml;*.emlx", true},
               {"noext", "*.eml;*", true},
               {"a.eml;b", "*.eml", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " ~ " + c.pattern);
    EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.matches);
  }
}

TEST(PatternForExtensions, TakesSeveralExtensionsInAnySpelling) {
  // Spaces, commas and semicolons separate the typed extensions; a leading "." or "*." is dropped;
  // empty pieces vanish; and any "*" or "*.*" makes the whole pattern "*"; input that leaves
  // nothing gives "".
  const std::pair<const char*, const char*> cases[] = {{"eml", "*.eml"},
                                                       {"eml msg,.mbox;*.emlx", "*.eml;*.msg;*.mbox;*.emlx"},
                                                       {" eml,,  msg ", "*.eml;*.msg"},
                                                       {"*", "*"},
                                                       {"eml *", "*"},
                                                       {"*.*", "*"},
                                                       {"", ""},
                                                       {" , ", ""},
                                                       {". *.", ""}};
  for (const auto& [typed, pattern] : cases) {
    SCOPED_TRACE(std::string("\"") + typed + "\"");
    EXPECT_EQ(PatternForExtensions(typed), pattern);
  }
}

TEST_F(AddFolderTest, AMaildirGivesTheMessagesOfCurAndNewWhateverTheirNames) {
  // Mail has cur, new and tmp; its cur and new files are added whatever their names, and its tmp
  // files are never added; plain has only cur and is filtered like any other folder, so under
  // "eml" plain/cur/noext is left out.
  for (const char* name : {"Mail/cur/1700000000.M1P2.host:2,S", "Mail/new/1700000001.M3P4.host", "Mail/new/a.eml",
                           "Mail/tmp/1700000002.M5P6.host", "Mail/tmp/b.eml", "Inbox", "Inbox.msf", "c.eml",
                           "c.eml.msf", "plain/cur/noext", "plain/cur/d.eml"}) {
    Touch(name);
  }
  EXPECT_THAT(Relative(AddFolder("eml")),
              ElementsAre("c.eml", "Mail/cur/1700000000.M1P2.host:2,S", "Mail/new/1700000001.M3P4.host",
                          "Mail/new/a.eml", "plain/cur/d.eml"));
  m_host.rows.clear();
  // Every file but an mbox's index and what is still being delivered.
  EXPECT_THAT(Relative(AddFolder("*")),
              ElementsAre("Inbox", "c.eml", "Mail/cur/1700000000.M1P2.host:2,S", "Mail/new/1700000001.M3P4.host",
                          "Mail/new/a.eml", "plain/cur/d.eml", "plain/cur/noext"));
  EXPECT_THAT(m_reports.texts(), IsEmpty());
}

TEST_F(AddFolderTest, FileListingLeavesOutFoldersAndFailsLoudly) {
  Touch("a.eml");
  Folder("dir.eml");
  fs::create_symlink(At("gone"), At("dangling.eml"));
  fs::create_symlink(At("a.eml"), At("link.eml"));
  // Only bare names come back; a trailing separator on the folder is accepted; the folder dir.eml
  // and the dangling link are left out, while the link to an existing file is kept.
  EXPECT_THAT(GetFilesInFolder(Root() + "/", "*.eml"), ElementsAre("a.eml", "link.eml"));
  EXPECT_THAT(GetFilesInFolder(Root(), "*.none"), IsEmpty());
  try {
    // A missing folder throws rather than returning an empty list, and the message names the
    // folder.
    GetFilesInFolder(At("missing"), "*.*");
    ADD_FAILURE() << "no error";
  } catch (const common::Error& e) {
    EXPECT_THAT(e.what(), testing::HasSubstr(At("missing")));
  }
}

TEST_F(AddFolderTest, PromptsAndSettingsFollowTheCommandsSteps) {
  Touch("a.eml");
  m_host.settings["LastFolder"] = "/previous";

  // Both an empty answer and a cancelled prompt (nullopt) end the command before anything is saved
  // or the folder browser opens.
  m_host.promptAnswers.push_back(std::string());
  AddAllFilesInFolder(m_host, m_state);
  EXPECT_EQ(m_host.lastPrompt,
            "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc files, etc.)");
  // With no Extension setting yet, "eml" is what the prompt proposes.
  EXPECT_EQ(m_host.lastProposed, "eml");
  EXPECT_EQ(m_host.settings.count("Extension"), 0u);
  EXPECT_TRUE(m_host.lastBrowseTitle.empty()) << "an empty answer ends the command";

  m_host.promptAnswers.push_back(std::nullopt);
  AddAllFilesInFolder(m_host, m_state);
  EXPECT_EQ(m_host.settings.count("Extension"), 0u);

  m_host.promptAnswers.push_back(std::string("EML"));
  // An extension is saved as typed before the folder is chosen, and an empty folder answer then
  // changes neither rows, LastFolder nor the cursor.
  m_host.folderAnswers.push_back(std::string());
  AddAllFilesInFolder(m_host, m_state);
  EXPECT_EQ(m_host.settings["Extension"], "EML");
  EXPECT_EQ(m_host.lastBrowseTitle, "Please select folder:");
  EXPECT_EQ(m_host.lastBrowseStart, "/previous");
  EXPECT_EQ(m_host.settings["LastFolder"], "/previous");
  EXPECT_THAT(m_host.rows, IsEmpty());
  EXPECT_THAT(m_host.cursorStates, IsEmpty());

  m_host.promptAnswers.push_back(std::string("eml"));
  m_host.folderAnswers.push_back(Root());
  AddAllFilesInFolder(m_host, m_state);
  // The extension saved by the previous run is now the proposal.
  EXPECT_EQ(m_host.lastProposed, "EML");
  EXPECT_EQ(m_host.settings["LastFolder"], Root());
  EXPECT_EQ(m_state.browseStartFolder, Root());
  EXPECT_THAT(m_host.rows, ElementsAre(At("a.eml")));
  // The hourglass is shown for the walk and the default cursor comes back after it.
  EXPECT_THAT(m_host.cursorStates, ElementsAre(common::CursorState::Hourglass, common::CursorState::Default));
  EXPECT_THAT(m_host.unexpected, IsEmpty());
  EXPECT_THAT(m_reports.texts(), IsEmpty());
}

TEST_F(AddFolderTest, ARowThatCannotBeAddedIsReportedAndTheRestFollow) {
  Touch("a.eml");
  Touch("b.eml");
  struct FailingHost : test::FakeHost {
    // Throws only for a.eml, so the other row shows whether the loop goes on after a failure.
    void AppendRow(const std::string& path) override {
      if (path.ends_with("a.eml")) {
        throw common::Error("list is full");
      }
      FakeHost::AppendRow(path);
    }
  } host;
  host.promptAnswers.push_back(std::string("eml"));
  host.folderAnswers.push_back(Root());
  AddAllFilesInFolder(host, m_state);
  EXPECT_THAT(host.rows, ElementsAre(At("b.eml")));
  ASSERT_EQ(m_reports.texts().size(), 1u);
  // The report is the error's text, then a line naming the handler and line where it was caught.
  EXPECT_THAT(m_reports.texts()[0],
              testing::StartsWith("list is full\r\nin Quillnest2021/08/31.Form1.PushButton4_Click at line 134"));
  // The cursor is reset even though an error occurred.
  EXPECT_EQ(host.cursorStates.back(), common::CursorState::Default);
}

} // namespace
} // namespace pw::filelist
