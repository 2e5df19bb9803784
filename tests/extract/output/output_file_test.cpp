// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/output/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "common/error.h"
#include "extract/output/output_name.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/unnamed_files.h"

namespace pw::extract::output {
namespace {

using common::PathStyle;

constexpr std::size_t kBlock = 64 * 1024;
constexpr std::size_t kLarge = OutputFile::kBackgroundFromBytes;

/// `bytes` bytes that differ from block to block, so that a block written
/// twice, dropped or out of order shows.
std::string Pattern(std::size_t bytes, unsigned seed = 0) {
  std::string data(bytes, '\0');
  for (std::size_t i = 0; i < bytes; ++i) {
    data[i] = static_cast<char>((i * 131 + i / 4093 + seed) % 251);
  }
  return data;
}

/// Writes `content` in pieces of the sizes of `pieces`, taken in turn.
void WriteInPieces(OutputFile& file, std::string_view content, const std::vector<std::size_t>& pieces) {
  for (std::size_t turn = 0; !content.empty(); ++turn) {
    const std::size_t take = std::min(pieces[turn % pieces.size()], content.size());
    file.Write(content.substr(0, take));
    content.remove_prefix(take);
  }
}

/// Where two byte strings first differ ("same" when they do not), so that a
/// failure shows an offset instead of megabytes.
std::string FirstDifference(const std::string& got, const std::string& expected) {
  const auto [a, b] = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
  if (a == got.end() && b == expected.end()) {
    return "same";
  }
  return "differ at byte " + std::to_string(a - got.begin()) + " (sizes " + std::to_string(got.size()) + ", " +
         std::to_string(expected.size()) + ")";
}

/// Whether this process's threads can be counted: ThreadSanitizer starts
/// a thread of its own whenever it likes.
constexpr bool kThreadsCountable =
#if defined(__SANITIZE_THREAD__)
    false;
#else
    true;
#endif

/// The threads of this process.
std::size_t ThreadCount() {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator()));
}

class OutputFileTest : public test::TempDirTest {
protected:
  std::string Path(const std::string& name) const { return (m_temp.path() / name).string(); }
};

TEST_F(OutputFileTest, NothingAppearsUntilPublishedAndThenTheWholeContent) {
  std::string big(3 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) {
    big[i] = static_cast<char>(i * 131 % 251);
  }
  {
    OutputFile file(Path("x_a.bin"));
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

TEST_F(OutputFileTest, AnyPieceSizesComeOutByteExactAroundTheBufferAndTheThreshold) {
  struct Case {
    const char* name;
    std::vector<std::size_t> pieces;
  };
  const Case cases[] = {
      {"one piece", {std::string::npos}}, {"whole buffers", {kBlock}},
      {"a buffer and one", {kBlock + 1}}, {"a buffer less one", {kBlock - 1}},
      {"decoder blocks", {196099}},       {"small and large in turn", {1, 4095, kLarge, 7, 3 * kLarge}},
      {"small pieces", {1, 3, 5000}},
  };
  // At the threshold (the caller's thread only), a little past it, and far past.
  const std::size_t totals[] = {kLarge, kLarge + kBlock + 1, 5 * kLarge + 12345};
  int file = 0;
  for (const auto& c : cases) {
    for (const std::size_t total : totals) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(total) + " bytes");
      const std::string content = Pattern(total, static_cast<unsigned>(file));
      const std::string path = Path("x_" + std::to_string(++file) + ".bin");
      {
        OutputFile out(path);
        WriteInPieces(out, content, c.pieces);
        EXPECT_EQ(out.size(), total);
        EXPECT_EQ(out.Publish(), path);
      }
      EXPECT_EQ(FirstDifference(test::ReadFileBytes(path), content), "same");
    }
  }
}

TEST_F(OutputFileTest, OnlyLargeFilesGetAWritingThreadAndOnlyUntilPublished) {
  if (!kThreadsCountable) {
    GTEST_SKIP() << "ThreadSanitizer adds threads of its own; the count would not be this code's";
  }
  const std::size_t before = ThreadCount();
  {
    OutputFile small(Path("x_small.bin"));
    small.Write(Pattern(kLarge)); // as large as a file gets without a thread
    EXPECT_EQ(ThreadCount(), before);
    small.Publish();
  }
  {
    // All at once: nothing to overlap with, written on the caller's thread.
    OutputFile once(Path("x_once.bin"));
    once.Write(Pattern(3 * kLarge));
    EXPECT_EQ(ThreadCount(), before);
  }
  OutputFile large(Path("x_large.bin"));
  large.Write(Pattern(kLarge + 1));
  EXPECT_EQ(ThreadCount(), before);
  large.Write("x");
  EXPECT_EQ(ThreadCount(), before + 1);
  large.Publish();
  EXPECT_EQ(ThreadCount(), before);
  EXPECT_EQ(test::ReadFileBytes(Path("x_large.bin")), Pattern(kLarge + 1) + "x");
}

TEST_F(OutputFileTest, AHashedLargeFileHashesOnAThreadOfItsOwnAlsoFromAWritingThread) {
  if (!kThreadsCountable) {
    GTEST_SKIP() << "ThreadSanitizer adds threads of its own; the count would not be this code's";
  }
  const std::size_t before = ThreadCount();
  const std::string content = Pattern(3 * kLarge + 5);
  {
    // Without a digest, a file written from a thread of its own stays there.
    OutputFile plain(Path("x_plain.bin"), OutputFile::Writing::CallersThread);
    WriteInPieces(plain, content, {kBlock + 1});
    EXPECT_EQ(ThreadCount(), before);
  }
  OutputFile hashed(Path("x_hashed.bin"), OutputFile::Writing::CallersThread);
  hashed.HashContent();
  WriteInPieces(hashed, content, {kBlock + 1});
  EXPECT_EQ(ThreadCount(), before + 1);
  // The digest waits for the thread's last block, and the thread ends.
  EXPECT_EQ(hashed.ContentSha256().value_or("").size(), 64u);
  EXPECT_EQ(ThreadCount(), before);
  EXPECT_EQ(hashed.Publish(), Path("x_hashed.bin"));
  EXPECT_EQ(FirstDifference(test::ReadFileBytes(Path("x_hashed.bin")), content), "same");
}

TEST_F(OutputFileTest, ALargeFileAbandonedWhileWritingLeavesNothingBehind) {
  if (!kThreadsCountable) {
    GTEST_SKIP() << "ThreadSanitizer adds threads of its own; the count would not be this code's";
  }
  const std::size_t before = ThreadCount();
  {
    OutputFile file(Path("x_a.bin"));
    WriteInPieces(file, Pattern(5 * kLarge), {kBlock + 1});
    EXPECT_EQ(ThreadCount(), before + 1);
  }
  EXPECT_EQ(ThreadCount(), before);
  EXPECT_TRUE(test::ListFolder(m_temp.path()).empty());
}

TEST_F(OutputFileTest, TakingOverPublishesTheWrittenContentUnderThisName) {
  struct Case {
    const char* name;
    std::size_t own;
    std::size_t written;
  };
  // Each side small (the caller's thread) or large (a writing thread with
  // blocks still pending when taken over).
  const Case cases[] = {
      {"nothing of its own, small written", 0, 5000},   {"small own, large written", 300, 3 * kLarge + 5},
      {"large own, small written", 2 * kLarge + 1, 17}, {"large own, large written", 2 * kLarge + 3, 4 * kLarge + 1},
      {"large own, empty written", 2 * kLarge, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string content = Pattern(c.written, 7);
    OutputFile target(Path("x_a.bin"));
    WriteInPieces(target, Pattern(c.own, 3), {kBlock - 1});
    {
      OutputFile ahead(Path("ahead.bin"));
      WriteInPieces(ahead, content, {kBlock + 1});
      target.TakeOver(std::move(ahead));
      EXPECT_EQ(ahead.size(), 0u);
      EXPECT_THROW(ahead.Write("x"), common::Error);
      EXPECT_THROW(ahead.Publish(), common::Error);
    }
    EXPECT_EQ(target.size(), c.written);
    EXPECT_EQ(target.wantedPath(), Path("x_a.bin"));
    EXPECT_EQ(target.Publish(), Path("x_a.bin"));
    EXPECT_EQ(FirstDifference(test::ReadFileBytes(Path("x_a.bin")), content), "same");
    EXPECT_EQ(test::ListFolder(m_temp.path()), std::vector<std::string>{"x_a.bin"});
    std::filesystem::remove(Path("x_a.bin"));
  }
}

TEST_F(OutputFileTest, TakingOverAcceptsTheFolderWrittenDifferently) {
  OutputFile target(Path("x_a.bin"));
  OutputFile ahead((m_temp.path() / "." / "ahead.bin").string());
  ahead.Write("decoded ahead");
  target.TakeOver(std::move(ahead));
  EXPECT_EQ(target.Publish(), Path("x_a.bin"));
  EXPECT_EQ(test::ReadFileBytes(Path("x_a.bin")), "decoded ahead");
}

TEST_F(OutputFileTest, TakingOverFromAnotherFolderIsRefusedAndChangesNothing) {
  std::filesystem::create_directory(m_temp.path() / "sub");
  OutputFile target(Path("x_a.bin"));
  target.Write("own");
  OutputFile other(Path("sub/x_b.bin"));
  other.Write(Pattern(2 * kLarge));
  try {
    target.TakeOver(std::move(other));
    FAIL() << "no error";
  } catch (const common::Error& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find(Path("x_a.bin")), std::string::npos) << text;
    EXPECT_NE(text.find(Path("sub/x_b.bin")), std::string::npos) << text;
  }
  EXPECT_EQ(target.size(), 3u);
  EXPECT_EQ(target.Publish(), Path("x_a.bin"));
  EXPECT_EQ(other.Publish(), Path("sub/x_b.bin"));
  EXPECT_EQ(test::ReadFileBytes(Path("x_a.bin")), "own");
  EXPECT_EQ(FirstDifference(test::ReadFileBytes(Path("sub/x_b.bin")), Pattern(2 * kLarge)), "same");
}

TEST_F(OutputFileTest, HiddenTemporaryNamesAreNeverLeftBehind) {
  // Where the file system has no unnamed files, content waits under hidden
  // names; abandoning, taking over and publishing must remove them all.
  // Without hard links (FAT) the final name is reserved first: that
  // reservation must not stay either.
  const std::string content = Pattern(3 * kLarge, 5);
  for (const bool likeFat : {false, true}) {
    SCOPED_TRACE(likeFat ? "like FAT" : "without unnamed files");
    std::filesystem::remove_all(m_temp.path());
    std::filesystem::create_directory(m_temp.path());
    m_temp.WriteFile("x_a1.bin", "there before");
    const int code = test::InChild([&] {
      if (!(likeFat ? test::ActLikeFat() : test::RefuseUnnamedFiles())) {
        return 77;
      }
      const auto hidden = [&] {
        const auto names = test::ListFolder(m_temp.path());
        return std::count_if(names.begin(), names.end(), [](const std::string& n) { return n[0] == '.'; });
      };
      {
        OutputFile abandoned(Path("x_a.bin"));
        abandoned.Write(content);
        if (hidden() != 1) {
          return 2;
        }
      }
      if (test::ListFolder(m_temp.path()) != std::vector<std::string>{"x_a1.bin"}) {
        return 3;
      }
      OutputFile target(Path("x_a.bin"));
      target.Write(Pattern(2 * kLarge));
      {
        OutputFile ahead(Path("ahead.bin"));
        ahead.Write(content);
        target.TakeOver(std::move(ahead));
        if (hidden() != 1) {
          return 4; // the dropped content's hidden file is gone at once
        }
      }
      if (target.Publish() != Path("x_a.bin") || test::ReadFileBytes(Path("x_a.bin")) != content) {
        return 5;
      }
      // Taken names, the numbered one too: the next free number.
      if (WriteNewOutputFile(Path("x_a.bin"), "third") != Path("x_a2.bin")) {
        return 6;
      }
      // A failed publishing (the temporary file went away with its folder,
      // which was made anew) leaves no reservation.
      std::filesystem::create_directory(m_temp.path() / "sub");
      OutputFile lost(Path("sub/x_b.bin"));
      lost.Write(content);
      std::filesystem::rename(m_temp.path() / "sub", m_temp.path() / "moved");
      std::filesystem::create_directory(m_temp.path() / "sub");
      try {
        lost.Publish();
        return 7;
      } catch (const common::Error&) {
      }
      return 0;
    });
    if (code == 77) {
      GTEST_SKIP() << "the kernel refused the filter that changes what files can do";
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(test::ListFolder(m_temp.path()),
              (std::vector<std::string>{"moved", "sub", "x_a.bin", "x_a1.bin", "x_a2.bin"}));
    EXPECT_EQ(test::ReadFileBytes(Path("x_a1.bin")), "there before");
    EXPECT_TRUE(test::ListFolder(m_temp.path() / "sub").empty());
  }
}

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

TEST_F(OutputFileTest, AMissingFolderIsAnErrorThatNamesIt) {
  try {
    OutputFile file(Path("gone/x_a.pdf"));
    FAIL() << "no error";
  } catch (const common::Error& e) {
    EXPECT_NE(std::string(e.what()).find("gone"), std::string::npos) << e.what();
  }
}

TEST_F(OutputFileTest, BuiltPathsLandInTheOutputFolder) {
  EXPECT_EQ(BuildOutputPath("/out", "x_a.pdf", PathStyle::Posix), "/out/x_a.pdf");
  EXPECT_EQ(BuildOutputPath("/out/", "x_1_../../evil.sh", PathStyle::Posix), "/out/x_1_.._.._evil.sh");
  const std::string written = WriteNewOutputFile(BuildOutputPath(m_temp.path().string(), "x_1_../../evil.sh"), "x");
  EXPECT_EQ(written, Path("x_1_.._.._evil.sh"));
}

} // namespace
} // namespace pw::extract::output
