// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/path_helpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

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
  // The last dot is cut even when a separator follows it, as C:\a.b\file shows, so separators are
  // not looked at. A dot in first place keeps the whole text, and a trailing dot is removed alone.
  const TextCase cases[] = {{"", ""},
                            {"a", "a"},
                            {".x", ".x"},
                            {"a.", "a"},
                            {"x.y.z", "x.y"},
                            {"report.pdf", "report"},
                            {"README", "README"},
                            {".profile", ".profile"},
                            {"C:\\a.b\\file", "C:\\a"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(StripExtension(c.input), c.expected);
  }
}

TEST(FileNameFromPath, TakesWhatFollowsTheLastSeparatorInBothForms) {
  // Windows form splits only at backslashes, so a slash stays in the name. A trailing separator
  // leaves an empty name, and a UNC path splits like any other.
  const TextCase windows[] = {{"C:\\dir\\", ""},
                              {"name.eml", "name.eml"},
                              {"\\\\srv\\share\\f.eml", "f.eml"},
                              {"", ""},
                              {"C:\\mail\\a/b.eml", "a/b.eml"}};
  for (const auto& c : windows) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(FileNameFromPath(c.input, PathStyle::Windows), c.expected);
  }
  // Posix form splits only at slashes; a backslash is an ordinary character.
  const TextCase posix[] = {{"/dir/", ""}, {"name.eml", "name.eml"}, {"/mail/x\\y.eml", "x\\y.eml"}};
  for (const auto& c : posix) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(FileNameFromPath(c.input, PathStyle::Posix), c.expected);
  }
}

TEST(NormalizeFolderPath, WindowsFormHalvesDoubledSeparatorsAndKeepsTwoLeading) {
  // Each pair of backslashes becomes one and an odd one left over stays, so two give one, three
  // give two and four give two. The start of the text is held at exactly two backslashes when it
  // has any: one leading is doubled, three or four become two.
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
  // Any run of slashes, leading ones included, becomes one. Backslashes are left alone, and
  // relative text stays relative.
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
  // Only the given style's separator is added. An empty folder gives the bare name, with no
  // leading separator.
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

  EXPECT_TRUE(IsFolderPath(m_temp.path().string()));
  // The text from folderText is accepted as a folder too.
  EXPECT_TRUE(IsFolderPath(m_temp.folderText()));
  EXPECT_FALSE(IsFolderPath(file));
  EXPECT_FALSE(IsFolderPath(file + ".missing"));
  EXPECT_FALSE(IsFolderPath(""));
}

TEST_F(FileHelpersTest, ReadWholeFileTellsMissingEmptyAndContentApart) {
  EXPECT_EQ(ReadWholeFile((m_temp.path() / "none").string()).kind, FileContent::Kind::Missing);
  // Missing, Empty and Content are told apart by the file itself, not by its text, as the last
  // case shows.
  EXPECT_EQ(ReadWholeFile(m_temp.WriteFile("empty", "")).kind, FileContent::Kind::Empty);

  // The literal is split after \xFE because \xFEa would be read as one hex escape. The length 9
  // keeps the embedded NUL. All bytes must come back unchanged, CR LF and non-UTF-8 bytes
  // included.
  const std::string bytes("\xFF\xFE"
                          "a\0b\r\n\x80\xFF",
                          9);
  const auto read = ReadWholeFile(m_temp.WriteFile("bom", bytes));
  EXPECT_EQ(read.kind, FileContent::Kind::Content);
  EXPECT_EQ(read.bytes, bytes);

  // A file holding the text "empty file" is content, not an empty file.
  EXPECT_EQ(ReadWholeFile(m_temp.WriteFile("words", "empty file")).kind, FileContent::Kind::Content);
}

TEST_F(FileHelpersTest, ReadWholeFileOfAFolderOrUnreadableFileThrows) {
  EXPECT_THROW(ReadWholeFile(m_temp.path().string()), Error);
  // Root ignores permission bits, so the unreadable-file case runs only for other users.
  if (::geteuid() != 0) {
    const auto file = m_temp.WriteFile("locked", "x");
    ::chmod(file.c_str(), 0);
    EXPECT_THROW(ReadWholeFile(file), Error);
  }
}

/// The text of the Error `read` throws, or "no error".
template <class Read>
std::string ErrorText(Read read) {
  try {
    read();
  } catch (const Error& e) {
    return e.what();
  }
  return "no error";
}

// A pipe opened for reading waits for a writer; none ever comes here, so a
// fault would hang the test (CTest's timeout ends it then).
TEST_F(FileHelpersTest, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
  // The .eml suffix on every name shows that the name does not decide; what the path is decides.
  const std::string fifo = (m_temp.path() / "pipe.eml").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string linkToFifo = (m_temp.path() / "link-to-pipe.eml").string();
  std::filesystem::create_symlink(fifo, linkToFifo);
  const std::string dangling = (m_temp.path() / "dangling.eml").string();
  std::filesystem::create_symlink(m_temp.path() / "gone.eml", dangling);
  const std::string folder = (m_temp.path() / "folder.eml").string();
  std::filesystem::create_directory(folder);

  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {fifo, "not a regular file (a named pipe)"}, {linkToFifo, "not a regular file (a named pipe)"},
      {folder, "not a regular file (a folder)"},   {"/dev/null", "not a regular file (a device)"},
      {dangling, "No such file or directory"},
  };
  // A link is followed and reports what it points at; a dangling link gives the system's text for
  // a missing file. Both functions must give the same Cannot open message.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string expected = "Cannot open " + c.path + ": " + c.reason;
    EXPECT_EQ(ErrorText([&] { OpenRegularFile(c.path); }), expected);
    EXPECT_EQ(ErrorText([&] { ReadWholeFile(c.path); }), expected);
  }
}

TEST_F(FileHelpersTest, ARegularFileIsOpenedForOrdinaryBlockingReads) {
  const auto path = m_temp.WriteFile("a.eml", "abc");
  // The OpenedFile holds the descriptor and its stat data; the checks below want a read-only,
  // blocking descriptor.
  const OpenedFile file = OpenRegularFile(path);
  EXPECT_TRUE(S_ISREG(file.info.st_mode));
  EXPECT_EQ(file.info.st_size, 3);
  const int flags = ::fcntl(file.fd.get(), F_GETFL);
  EXPECT_EQ(flags & O_NONBLOCK, 0);
  EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
  // Four zeroed bytes leave a terminator after the three read, as EXPECT_STREQ needs.
  char bytes[4] = {};
  EXPECT_EQ(::read(file.fd.get(), bytes, sizeof bytes), 3);
  EXPECT_STREQ(bytes, "abc");
}

TEST_F(FileHelpersTest, WriteWholeFileWritesExactlyTheBytesAndReplaces) {
  const auto path = (m_temp.path() / "out.bin").string();
  // Longer text goes first, so the shorter second write proves the file is cut to the new length.
  WriteWholeFile("longer old content", path);
  const std::string bytes("\0\r\nz", 4);
  WriteWholeFile(bytes, path);
  EXPECT_EQ(test::ReadFileBytes(path), bytes);
  // Missing parent folders are not made, so the write throws Error.
  EXPECT_THROW(WriteWholeFile("x", (m_temp.path() / "no" / "such" / "f").string()), Error);
}

} // namespace
} // namespace pw::common
