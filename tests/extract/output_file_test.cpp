/*
 * Tests OutputFile together with the naming helpers SanitizeFileName and BuildOutputPath. A file
 * is written in pieces and shows up in the folder listing only once Publish runs. Publish returns
 * the name it actually used, which is a numbered variant when the wanted name is already taken. An
 * OutputFile dropped without publishing leaves the folder empty. SanitizeFileName turns one
 * untrusted name into a single path component for a given PathStyle, and BuildOutputPath joins
 * that component to the output folder.
 */
#include "extract/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/error.h"
#include "extract/output_name.h"
#include "support/temp_dir.h"

namespace pw::extract {
namespace {

using common::PathStyle;

class OutputFileTest : public test::TempDirTest {
protected:
  std::string Path(const std::string& name) const { return (m_temp.path() / name).string(); }
};

TEST_F(OutputFileTest, NothingAppearsUntilPublishedAndThenTheWholeContent) {
  // The size is over three MiB and not a round number, and the bytes follow a varying pattern, so
  // a dropped, repeated or reordered chunk changes what is compared after publishing.
  std::string big(3 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) {
    big[i] = static_cast<char>(i * 131 % 251);
  }
  {
    OutputFile file(Path("x_a.bin"));
    // A 5-byte write followed by the rest checks that successive Write calls append rather than
    // overwrite.
    file.Write(std::string_view(big).substr(0, 5));
    file.Write(std::string_view(big).substr(5));
    EXPECT_TRUE(test::ListFolder(m_temp.path()).empty());
    EXPECT_EQ(file.Publish(), Path("x_a.bin"));
  }
  EXPECT_EQ(test::ReadFileBytes(Path("x_a.bin")), big);
  EXPECT_EQ(test::ListFolder(m_temp.path()), std::vector<std::string>{"x_a.bin"});
}

TEST_F(OutputFileTest, AnAbandonedFileLeavesNothingBehind) {
  {
    OutputFile file(Path("x_a.bin"));
    file.Write("partial");
  }
  EXPECT_TRUE(test::ListFolder(m_temp.path()).empty());
}

// "x_a.pdf" and "x_a1.pdf" are both taken, so Publish keeps counting to "x_a2.pdf". The number
// goes before the extension, and both originals must keep their bytes.
TEST_F(OutputFileTest, PublishingNeverReplacesAnExistingFile) {
  m_temp.WriteFile("x_a.pdf", "original");
  m_temp.WriteFile("x_a1.pdf", "original 1");
  // Taken between naming and publishing, as by another run at the same time.
  OutputFile late(Path("x_a.pdf"));
  late.Write("new");
  EXPECT_EQ(late.Publish(), Path("x_a2.pdf"));
  EXPECT_EQ(test::ReadFileBytes(Path("x_a.pdf")), "original");
  EXPECT_EQ(test::ReadFileBytes(Path("x_a1.pdf")), "original 1");
  EXPECT_EQ(test::ReadFileBytes(Path("x_a2.pdf")), "new");
}

// The constructor itself throws for a folder that does not exist, and the message must contain
// that folder's name so the user can see which one is missing.
TEST_F(OutputFileTest, AMissingFolderIsAnErrorThatNamesIt) {
  try {
    OutputFile file(Path("gone/x_a.pdf"));
    FAIL() << "no error";
  } catch (const common::Error& e) {
    EXPECT_NE(std::string(e.what()).find("gone"), std::string::npos) << e.what();
  }
}

// Under Posix only separators, control characters and the dot-only names change: "." and "" become
// "_", ".." becomes "__", and "CON.txt" and UTF-8 letters pass through unchanged. Under Windows,
// reserved device names such as "CON" and "nul" get a leading underscore, and a trailing dot or
// space is replaced.
TEST(SanitizeFileName, HostileNamesStayOneComponentInsideTheFolder) {
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case posix[] = {{"../../evil.sh", ".._.._evil.sh"}, {"a/b\\c", "a_b_c"}, {"..", "__"},
                        {".", "_"},  {"", "_"}, {"tab\there\x01", "tab_here_"}, {"CON.txt", "CON.txt"},
                        {"r\xC3\xA9sum\xC3\xA9.pdf", "r\xC3\xA9sum\xC3\xA9.pdf"}};
  for (const auto& c : posix) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SanitizeFileName(c.name, PathStyle::Posix), c.expected);
  }
  const Case windows[] = {{"a:b*c?.txt", "a_b_c_.txt"}, {"CON.txt", "_CON.txt"}, {"nul", "_nul"},
                          {"trailing. ", "trailing__"}};
  for (const auto& c : windows) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SanitizeFileName(c.name, PathStyle::Windows), c.expected);
  }
}

// 3000 letters of two bytes each make 6000 bytes plus ".pdf". The result must fit in
// kMaxComponentBytes, still end in ".pdf", and have a whole two-byte letter just before the
// extension, so the cut never splits a character.
TEST(SanitizeFileName, LongNamesAreShortenedAtACharacterBoundaryKeepingTheExtension) {
  std::string name;
  for (int i = 0; i < 3000; ++i) {
    name += "\xC3\xA9"; // two bytes per letter
  }
  const std::string safe = SanitizeFileName(name + ".pdf", PathStyle::Posix);
  EXPECT_LE(safe.size(), kMaxComponentBytes);
  EXPECT_EQ(safe.substr(safe.size() - 4), ".pdf");
  EXPECT_EQ(safe.substr(safe.size() - 6, 2), "\xC3\xA9");

  // Bytes that are not UTF-8 at all are cut at the limit, never to nothing.
  const std::string junk = SanitizeFileName(std::string(1000, '\xAB'), PathStyle::Posix);
  // When no UTF-8 character boundary exists, the name is cut to exactly kMaxComponentBytes of its
  // own bytes instead of being emptied.
  EXPECT_EQ(junk, std::string(kMaxComponentBytes, '\xAB'));
}

// BuildOutputPath adds a separator only when the folder lacks one, and it sanitizes the name so
// "../" stays inside the folder. Its result can go straight to WriteNewOutputFile, which here uses
// the default style and returns the path it wrote.
TEST_F(OutputFileTest, BuiltPathsLandInTheOutputFolder) {
  EXPECT_EQ(BuildOutputPath("/out", "x_a.pdf", PathStyle::Posix), "/out/x_a.pdf");
  EXPECT_EQ(BuildOutputPath("/out/", "x_1_../../evil.sh", PathStyle::Posix), "/out/x_1_.._.._evil.sh");
  const std::string written = WriteNewOutputFile(BuildOutputPath(m_temp.path().string(), "x_1_../../evil.sh"), "x");
  EXPECT_EQ(written, Path("x_1_.._.._evil.sh"));
}

} // namespace
} // namespace pw::extract
