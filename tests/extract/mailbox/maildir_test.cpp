// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mailbox/maildir.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace pw::extract::mailbox {
namespace {

// Checks the Maildir helpers on folders built by Make, which creates a named folder and its given
// subfolders under the temporary directory and returns the folder's path. IsMaildir must need both
// cur and new as folders. MaildirMessageFolders must list whichever of cur and new exist, in that
// order, and never tmp. IsMaildirTmpFolder must accept tmp only inside a Maildir.
class Maildir : public test::TempDirTest {
protected:
  std::string Make(const std::string& name, std::initializer_list<const char*> subfolders) {
    const auto folder = m_temp.path() / name;
    std::filesystem::create_directories(folder);
    for (const char* sub : subfolders) {
      std::filesystem::create_directories(folder / sub);
    }
    return folder.string();
  }
};

TEST_F(Maildir, NeedsCurAndNew) {
  EXPECT_TRUE(IsMaildir(Make("full", {"cur", "new", "tmp"})));
  EXPECT_TRUE(IsMaildir(Make("copied", {"cur", "new"})));
  // A trailing slash on the path must not change the answer.
  EXPECT_TRUE(IsMaildir(Make("slash", {"cur", "new"}) + "/"));
  EXPECT_FALSE(IsMaildir(Make("half", {"cur", "tmp"})));
  EXPECT_FALSE(IsMaildir(Make("plain", {})));
  EXPECT_FALSE(IsMaildir(m_temp.folderText() + "missing"));
  // "new" as a file is not a folder.
  const std::string file = Make("file", {"cur"});
  // This creates "new" as a plain file beside the cur folder.
  m_temp.WriteFile("file/new", "x");
  EXPECT_FALSE(IsMaildir(file));
}

TEST_F(Maildir, ReadsCurAndNewButNeverTmp) {
  const std::string box = Make("box", {"cur", "new", "tmp"});
  EXPECT_EQ(MaildirMessageFolders(box), (std::vector<std::string>{box + "/cur", box + "/new"}));
  const std::string onlyNew = Make("onlynew", {"new", "tmp"});
  EXPECT_EQ(MaildirMessageFolders(onlyNew), (std::vector<std::string>{onlyNew + "/new"}));

  EXPECT_TRUE(IsMaildirTmpFolder(box + "/tmp"));
  EXPECT_TRUE(IsMaildirTmpFolder(box + "/tmp/"));
  EXPECT_FALSE(IsMaildirTmpFolder(box + "/cur"));
  // This tmp has no cur or new beside it, so its parent is no Maildir and the answer is false.
  EXPECT_FALSE(IsMaildirTmpFolder(Make("other", {"tmp"}) + "/tmp"));
  EXPECT_FALSE(IsMaildirTmpFolder(box + "/missing/tmp"));
}

} // namespace
} // namespace pw::extract::mailbox
