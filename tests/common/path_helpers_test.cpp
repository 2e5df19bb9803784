#include "common/path_helpers.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "common/error.h"
#include "support/temp_dir.h"

namespace pw::common {
namespace {

struct TextCase {
  const char* input;
  const char* expected;
};

TEST(StripExtension, CutsAtTheLastDotUnlessItIsTheFirstCharacter) {
  const TextCase cases[] = {{"", ""},           {"a", "a"},       {".x", ".x"},
                            {"a.", "a"},        {"x.y.z", "x.y"}, {"report.pdf", "report"},
                            {"README", "README"}, {".profile", ".profile"}, {"C:\\a.b\\file", "C:\\a"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(StripExtension(c.input), c.expected);
  }
}

TEST(FileNameFromPath, TakesWhatFollowsTheLastSeparatorInBothForms) {
  const TextCase windows[] = {{"C:\\dir\\", ""}, {"name.eml", "name.eml"}, {"\\\\srv\\share\\f.eml", "f.eml"},
                              {"", ""},          {"C:\\mail\\a/b.eml", "a/b.eml"}};
  for (const auto& c : windows) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(FileNameFromPath(c.input, PathStyle::Windows), c.expected);
  }
  const TextCase posix[] = {{"/dir/", ""}, {"name.eml", "name.eml"}, {"/mail/x\\y.eml", "x\\y.eml"}};
  for (const auto& c : posix) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(FileNameFromPath(c.input, PathStyle::Posix), c.expected);
  }
}

TEST(NormalizeFolderPath, WindowsFormHalvesDoubledSeparatorsAndKeepsTwoLeading) {
  const TextCase cases[] = {{"C:\\\\data\\\\in", "C:\\data\\in"},
                            {"C:\\a\\\\\\b", "C:\\a\\\\b"},
                            {"C:\\a\\\\\\\\b", "C:\\a\\\\b"},
                            {"\\\\\\\\srv\\\\share", "\\\\srv\\share"},
                            {"\\dir", "\\\\dir"},
                            {"\\\\\\", "\\\\"},
                            {"", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(NormalizeFolderPath(c.input, PathStyle::Windows), c.expected);
  }
}

TEST(NormalizeFolderPath, PosixFormCollapsesEveryRunToOneSeparator) {
  const TextCase cases[] = {{"//home//me///mail/a.eml", "/home/me/mail/a.eml"},
                            {"////", "/"},
                            {"rel//x", "rel/x"},
                            {"", ""},
                            {"/a\\\\b", "/a\\\\b"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(NormalizeFolderPath(c.input, PathStyle::Posix), c.expected);
  }
}

TEST(JoinPath, AddsASeparatorOnlyWhenTheFolderTextLacksOne) {
  EXPECT_EQ(JoinPath("/out", "x_a.pdf", PathStyle::Posix), "/out/x_a.pdf");
  EXPECT_EQ(JoinPath("/out/", "x_a.pdf", PathStyle::Posix), "/out/x_a.pdf");
  EXPECT_EQ(JoinPath("D:\\out", "x_a.pdf", PathStyle::Windows), "D:\\out\\x_a.pdf");
  EXPECT_EQ(JoinPath("", "x_a.pdf", PathStyle::Posix), "x_a.pdf");
}

class FileHelpersTest : public test::TempDirTest {};

TEST_F(FileHelpersTest, PathExistsAndIsFolderPathTellFilesFoldersAndMissingPaths) {
  const auto file = m_temp.WriteFile("a.eml", "x");
  EXPECT_TRUE(PathExists(file));
  EXPECT_TRUE(PathExists(m_temp.path().string()));
  EXPECT_FALSE(PathExists(""));
  EXPECT_FALSE(PathExists(file + ".missing"));

  EXPECT_EQ(IsFolderPath(m_temp.path().string()), std::optional<bool>(true));
  EXPECT_EQ(IsFolderPath(m_temp.folderText()), std::optional<bool>(true));
  EXPECT_EQ(IsFolderPath(file), std::optional<bool>(false));
  EXPECT_EQ(IsFolderPath(file + ".missing"), std::nullopt);
  EXPECT_EQ(IsFolderPath(""), std::nullopt);
}

TEST_F(FileHelpersTest, ReadWholeFileTellsMissingEmptyAndContentApart) {
  EXPECT_EQ(ReadWholeFile((m_temp.path() / "none").string()).kind, FileContent::Kind::Missing);
  EXPECT_EQ(ReadWholeFile(m_temp.WriteFile("empty", "")).kind, FileContent::Kind::Empty);

  const std::string bytes("\xFF\xFE" "a\0b\r\n\x80\xFF", 9);
  const auto read = ReadWholeFile(m_temp.WriteFile("bom", bytes));
  EXPECT_EQ(read.kind, FileContent::Kind::Content);
  EXPECT_EQ(read.bytes, bytes);

  // A file holding the text "empty file" is content, not an empty file.
  EXPECT_EQ(ReadWholeFile(m_temp.WriteFile("words", "empty file")).kind, FileContent::Kind::Content);
}

TEST_F(FileHelpersTest, ReadWholeFileOfAFolderOrUnreadableFileThrows) {
  EXPECT_THROW(ReadWholeFile(m_temp.path().string()), Error);
  if (::geteuid() != 0) {
    const auto file = m_temp.WriteFile("locked", "x");
    ::chmod(file.c_str(), 0);
    EXPECT_THROW(ReadWholeFile(file), Error);
  }
}

TEST_F(FileHelpersTest, WriteWholeFileWritesExactlyTheBytesAndReplaces) {
  const auto path = (m_temp.path() / "out.bin").string();
  WriteWholeFile("longer old content", path);
  const std::string bytes("\0\r\nz", 4);
  WriteWholeFile(bytes, path);
  EXPECT_EQ(test::ReadFileBytes(path), bytes);
  EXPECT_THROW(WriteWholeFile("x", (m_temp.path() / "no" / "such" / "f").string()), Error);
}

} // namespace
} // namespace pw::common
