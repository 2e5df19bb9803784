// SPDX-License-Identifier: GPL-3.0-or-later
#include "filelist/drop.h"

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fake_host.h"
#include "support/report_recorder.h"
#include "support/temp_dir.h"

namespace pw::filelist {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Runs the drop handlers against real files in a temporary folder through FakeHost.
class DropTest : public test::TempDirTest {
protected:
  std::string At(const std::string& relative) const { return m_temp.path().string() + "/" + relative; }
  void Touch(const std::string& relative) const { m_temp.WriteFile(relative, "x"); }

  test::FakeHost m_host;
  test::ReportRecorder m_reports;
};

TEST_F(DropTest, DroppedFilesBecomeRowsUncheckedAndUnchanged) {
  Touch("notes.txt");
  Touch("~lock.eml");
  Touch(".hidden.eml");
  // Dropped files are not filtered: a missing file, names starting with ~ or a dot, and a doubled
  // separator all pass through as given.
  const std::vector<std::string> dropped = {At("notes.txt"), At("~lock.eml"), At(".hidden.eml"),
                                            m_temp.path().string() + "//missing.eml"};
  AddDroppedPaths(m_host, dropped);
  EXPECT_EQ(m_host.rows, dropped);
  EXPECT_THAT(m_reports.texts(), IsEmpty());
}

TEST_F(DropTest, FoldersAreWalkedForEveryFileAtTheirPlaceInTheDroppedOrder) {
  for (const char* name : {"A/a.eml", "A/a.txt", "A/~tmp.eml", "A/.dot", "A/sub/s.pdf", "B/b.eml", "single.eml"}) {
    Touch(name);
  }
  std::filesystem::create_directory(At("empty"));
  // Each folder expands in its own place in the dropped order into every file of every extension,
  // skipping names starting with ~ or a dot; the empty folder adds nothing, and B dropped twice
  // gives b.eml twice.
  AddDroppedPaths(m_host, {At("B"), At("single.eml"), At("empty"), At("A"), At("B")});
  EXPECT_THAT(m_host.rows, ElementsAre(At("B/b.eml"), At("single.eml"), At("A/a.eml"), At("A/a.txt"), At("A/sub/s.pdf"),
                                       At("B/b.eml")));
  EXPECT_THAT(m_reports.texts(), IsEmpty());
}

TEST_F(DropTest, ALinkToAFolderIsWalkedLikeTheFolder) {
  Touch("real/r.eml");
  std::filesystem::create_directory_symlink(At("real"), At("link"));
  EXPECT_TRUE(IsDroppedFolder(At("link")));
  EXPECT_FALSE(IsDroppedFolder(At("real/r.eml")));
  AddDroppedPaths(m_host, {At("link")});
  // The row keeps the link's path, not its target's.
  EXPECT_THAT(m_host.rows, ElementsAre(At("link/r.eml")));
}

TEST_F(DropTest, FoldersGivenWithAPatternAddOnlyMatchingFiles) {
  for (const char* name : {"mail/a.eml", "mail/b.txt", "mail/sub/c.EML", "notes.txt"}) {
    Touch(name);
  }
  common::StatementTrap trap("in test ");
  // The pattern filters only what is found inside folders, ignoring case and reaching subfolders;
  // notes.txt was named directly and is kept even though it does not match.
  AddFilesAndFolders(m_host, {At("notes.txt"), At("mail")}, "*.eml", trap);
  EXPECT_THAT(m_host.rows, ElementsAre(At("notes.txt"), At("mail/a.eml"), At("mail/sub/c.EML")));
}

} // namespace
} // namespace pw::filelist
