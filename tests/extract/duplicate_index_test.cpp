// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/duplicate_index.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "extract/output/sha256.h"
#include "support/temp_dir.h"

namespace pw::extract {
namespace {

std::string Digest(const std::string& bytes) {
  output::Sha256 hash;
  hash.Update(bytes);
  return hash.Hex();
}

class DuplicateIndexTest : public test::TempDirTest {};

TEST_F(DuplicateIndexTest, FindsOldFilesByTheirBytesNotByTheirSizeOrHiddenOnes) {
  m_temp.WriteFile("old.pdf", "0123456789");
  m_temp.WriteFile("same-size.bin", "abcdefghij");
  m_temp.WriteFile(".hidden", "hidden one");
  DuplicateIndex index(m_temp.path().string());
  EXPECT_EQ(index.Find(10, Digest("0123456789")), "old.pdf");
  EXPECT_EQ(index.Find(10, Digest("abcdefghij")), "same-size.bin");
  EXPECT_EQ(index.Find(10, Digest("hidden one")), std::nullopt);
  EXPECT_EQ(index.Find(10, Digest("9876543210")), std::nullopt);
  EXPECT_EQ(index.Find(3, Digest("abc")), std::nullopt);

  m_temp.WriteFile("new.txt", "abc");
  index.Add(3, Digest("abc"), "new.txt");
  EXPECT_EQ(index.Find(3, Digest("abc")), "new.txt");
}

TEST_F(DuplicateIndexTest, TheSavedIndexIsTrustedWhileSizeAndTimeAreTheSame) {
  const std::string path = m_temp.WriteFile("old.pdf", "0123456789");
  {
    DuplicateIndex index(m_temp.path().string());
    ASSERT_EQ(index.Find(10, Digest("0123456789")), "old.pdf");
    index.Save();
  }
  EXPECT_EQ(test::ListFolder(m_temp.path()), (std::vector<std::string>{DuplicateIndex::kIndexFileName, "old.pdf"}));
  struct stat before = {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);

  // Other bytes of the same size under the old time: only the index can
  // still say the old digest, which shows the file was not read again.
  m_temp.WriteFile("old.pdf", "ABCDEFGHIJ");
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_EQ(DuplicateIndex(m_temp.path().string()).Find(10, Digest("0123456789")), "old.pdf");

  // A new time: the file is read again and its real bytes count.
  const struct timespec later[2] = {before.st_atim, {before.st_mtim.tv_sec + 5, before.st_mtim.tv_nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
  DuplicateIndex reread(m_temp.path().string());
  EXPECT_EQ(reread.Find(10, Digest("0123456789")), std::nullopt);
  EXPECT_EQ(reread.Find(10, Digest("ABCDEFGHIJ")), "old.pdf");
}

TEST_F(DuplicateIndexTest, DamagedIndexLinesAreLeftAside) {
  m_temp.WriteFile("a.txt", "abc");
  m_temp.WriteFile(DuplicateIndex::kIndexFileName, "garbage\n3 x y a.txt\n3 0 " + std::string(64, 'f') +
                                                       " a.txt\n\n99 0 " + std::string(64, 'e') + " gone.txt\n");
  DuplicateIndex index(m_temp.path().string());
  // The line for a.txt has another time than the file: its digest is not taken.
  EXPECT_EQ(index.Find(3, std::string(64, 'f')), std::nullopt);
  EXPECT_EQ(index.Find(99, std::string(64, 'e')), std::nullopt);
  EXPECT_EQ(index.Find(3, Digest("abc")), "a.txt");
}

} // namespace
} // namespace pw::extract
