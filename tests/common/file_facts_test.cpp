// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/file_facts.h"

#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace pw::common {
namespace {

namespace fs = std::filesystem;

// At joins a bare name onto m_temp's folder, so each case can name its file as it was made.
class FileFactsTest : public test::TempDirTest {
protected:
  std::string At(const std::string& name) const { return (m_temp.path() / name).string(); }
};

TEST_F(FileFactsTest, AttributeWordsFollowTheNameTheKindAndTheLink) {
  m_temp.WriteFile("a.eml", "x");
  m_temp.WriteFile(".dot.eml", "x");
  m_temp.WriteFile("dir/inner.eml", "x");
  m_temp.WriteFile(".hidden/inner.eml", "x");
  // One link points at a folder and others at a file, so both kinds of target are covered;
  // dangling points at a path never made.
  fs::create_directory_symlink(At("dir"), At("dirlink"));
  fs::create_symlink(At("a.eml"), At("filelink"));
  fs::create_symlink(At("a.eml"), At(".dotlink"));
  fs::create_symlink(At("missing"), At("dangling"));
  ASSERT_EQ(::mkfifo(At("pipe").c_str(), 0600), 0);

  // Words seen here: a plain file gives 32 and a folder 16. A leading dot on the name adds 2
  // (.dot.eml, .hidden). A link adds 1024 to the word of what it points at, so filelink is 32 +
  // 1024 and .dotlink adds 2 more for its own dot name. A trailing slash changes nothing and a
  // pipe gives 0. A dangling link, a missing path and an empty path give no word.
  const struct {
    const char* name;
    std::optional<unsigned> word;
  } cases[] = {{"a.eml", 32u},     {".dot.eml", 34u},          {"dir", 16u},
               {"dir/", 16u},      {".hidden", 18u},           {".hidden/", 18u},
               {"dirlink", 1040u}, {"filelink", 1056u},        {".dotlink", 1058u},
               {"pipe", 0u},       {"dangling", std::nullopt}, {"missing", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FileAttributes(At(c.name)), c.word);
  }
  EXPECT_EQ(FileAttributes(""), std::nullopt);
}

// IsExistingFile follows links, so filelink counts and dangling does not. Only the kind of the
// final target decides, not whether it can be read.
TEST_F(FileFactsTest, OnlyRegularFilesExistAsFiles) {
  m_temp.WriteFile("a.eml", "x");
  m_temp.WriteFile("locked.eml", "x");
  // Mode 0 takes away every permission, yet the file must still count.
  ASSERT_EQ(::chmod(At("locked.eml").c_str(), 0), 0);
  fs::create_directory(At("dir"));
  fs::create_symlink(At("a.eml"), At("filelink"));
  fs::create_symlink(At("missing"), At("dangling"));
  ASSERT_EQ(::mkfifo(At("pipe").c_str(), 0600), 0);

  EXPECT_TRUE(IsExistingFile(At("a.eml")));
  EXPECT_TRUE(IsExistingFile(At("locked.eml"))) << "no read permission is needed to exist";
  EXPECT_TRUE(IsExistingFile(At("filelink")));
  EXPECT_FALSE(IsExistingFile(At("dir")));
  EXPECT_FALSE(IsExistingFile(At("dangling")));
  EXPECT_FALSE(IsExistingFile(At("missing")));
  EXPECT_FALSE(IsExistingFile(At("pipe"))) << "reading a pipe would block the run";
  EXPECT_FALSE(IsExistingFile(""));
}

TEST_F(FileFactsTest, RootFolderAndIdentity) {
  EXPECT_TRUE(IsRootFolder("/"));
  // Two slashes still name the root.
  EXPECT_TRUE(IsRootFolder("//"));
  EXPECT_FALSE(IsRootFolder(m_temp.path().string()));
  EXPECT_FALSE(IsRootFolder(""));

  fs::create_directory(At("dir"));
  fs::create_directory_symlink(At("dir"), At("link"));
  fs::create_directory(At("other"));
  ASSERT_TRUE(IdentityOf(At("dir")).has_value());
  // IdentityOf follows the link and ignores the trailing slash, so the link and its target compare
  // equal.
  EXPECT_EQ(IdentityOf(At("dir")), IdentityOf(At("link") + "/"));
  EXPECT_NE(IdentityOf(At("dir")), IdentityOf(At("other")));
  EXPECT_EQ(IdentityOf(At("missing")), std::nullopt);
}

} // namespace
} // namespace pw::common
