// SPDX-License-Identifier: GPL-3.0-or-later
// Faults of the file system around one output file: a full disk, a folder
// that disappears or refuses writing, and two writers racing for one name.
// In every case the failure is an error naming the file, nothing truncated
// appears under a final name, and nothing existing is replaced.
#include "extract/output/output_file.h"

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/error.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/unnamed_files.h"

namespace pw::extract::output {
namespace {

class OutputFileFaultTest : public test::TempDirTest {
protected:
  std::string Path(const std::string& name) const { return (m_temp.path() / name).string(); }
};

TEST_F(OutputFileFaultTest, AFullDiskIsReportedAndLeavesNothingUnderTheName) {
  // Where the failure is noticed: the write itself on the caller's thread;
  // on the writing thread, the next Write or Publish.
  enum Seen { kByWrite = 10, kByPublish = 20 };
  struct Case {
    const char* name;
    rlim_t limit; ///< the "disk" holds this much per file
    std::size_t total;
    std::vector<std::size_t> pieces; ///< sizes of the writes, taken in turn
    Seen seen;
  };
  constexpr std::size_t kMiB = 1 << 20;
  const Case cases[] = {
      {"small file, caller's thread", kMiB / 4, OutputFile::kBackgroundFromBytes, {100000}, kByWrite},
      {"large file in one piece, caller's thread", kMiB, 3 * kMiB, {3 * kMiB}, kByWrite},
      {"writing thread, seen by the next write", 2 * kMiB, 4 * kMiB, {64 * 1024}, kByWrite},
      {"writing thread, seen by the next large write", kMiB + 1, 3 * kMiB, {kMiB + 1, 2 * kMiB}, kByWrite},
      {"writing thread, last block seen by publishing",
       2 * kMiB,
       2 * kMiB + 100,
       {kMiB + 1, kMiB - 1, 100},
       kByPublish},
  };
  const std::string path = Path("x_a.bin");
  const std::string expected = "Cannot write " + path + ": " + std::strerror(EFBIG);
  m_temp.WriteFile("x_a.bin", "existing");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int code = test::InChild([&] {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{c.limit, c.limit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      OutputFile file(path);
      try {
        std::size_t done = 0;
        for (std::size_t turn = 0; done < c.total; ++turn) {
          const std::size_t piece = std::min(c.pieces[turn % c.pieces.size()], c.total - done);
          file.Write(std::string(piece, 'z'));
          done += piece;
        }
      } catch (const common::Error& e) {
        if (e.what() != expected) {
          return 2;
        }
        // Once a block is lost the file can never be published.
        try {
          file.Publish();
          return 3;
        } catch (const common::Error& again) {
          return again.what() == expected ? int{kByWrite} : 4;
        }
      }
      try {
        file.Publish();
        return 1;
      } catch (const common::Error& e) {
        return e.what() == expected ? int{kByPublish} : 5;
      }
    });
    EXPECT_EQ(code, c.seen);
    EXPECT_EQ(test::ListFolder(m_temp.path()), std::vector<std::string>{"x_a.bin"});
    EXPECT_EQ(test::ReadFileBytes(path), "existing");
  }
}

TEST_F(OutputFileFaultTest, AFolderRemovedWhileWritingIsReported) {
  const auto folder = m_temp.path() / "out";
  std::filesystem::create_directory(folder);
  OutputFile file((folder / "x_a.bin").string());
  file.Write("content");
  std::filesystem::remove(folder);
  EXPECT_THROW(file.Publish(), common::Error);
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(OutputFileFaultTest, AReadOnlyFolderIsReportedAndStaysEmpty) {
  const auto folder = m_temp.path() / "ro";
  std::filesystem::create_directory(folder);
  ::chmod(folder.c_str(), 0555);
  ::chmod(m_temp.path().c_str(), 0755); // reachable, only the folder refuses
  // Permissions do not bind root: check as an ordinary user in a child.
  const int code = test::InChild([&] {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      return 3;
    }
    try {
      WriteNewOutputFile((folder / "x_a.bin").string(), "content");
      return 1;
    } catch (const common::Error& e) {
      return std::string(e.what()).find(folder.string()) != std::string::npos ? 0 : 2;
    }
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(test::ListFolder(folder).empty());
}

TEST_F(OutputFileFaultTest, WritersRacingForOneNameEachGetTheirOwnFile) {
  // Where the file system has hard links, and where it has neither those
  // nor a rename that refuses to replace (FAT, exFAT), so that each name is
  // first reserved: every writer's file arrives complete under a name of
  // its own, and the file that was there keeps its bytes.
  constexpr int kWriters = 8;
  constexpr int kFilesEach = 25;
  const auto race = [&] {
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
      writers.emplace_back([&, w] {
        for (int i = 0; i < kFilesEach; ++i) {
          WriteNewOutputFile(Path("x_a.pdf"), "writer " + std::to_string(w) + " file " + std::to_string(i));
        }
      });
    }
    for (auto& t : writers) {
      t.join();
    }
  };
  for (const bool likeFat : {false, true}) {
    SCOPED_TRACE(likeFat ? "like FAT" : "with hard links");
    std::filesystem::remove_all(m_temp.path());
    std::filesystem::create_directory(m_temp.path());
    m_temp.WriteFile("x_a.pdf", "there before");
    const int code = test::InChild([&] {
      if (likeFat && !test::ActLikeFat()) {
        return 77;
      }
      try {
        race();
      } catch (const common::Error&) {
        return 1;
      }
      return 0;
    });
    if (code == 77) {
      GTEST_SKIP() << "the kernel refused the filter that makes files behave as on FAT";
    }
    ASSERT_EQ(code, 0);
    std::set<std::string> contents;
    const auto names = test::ListFolder(m_temp.path());
    for (const auto& name : names) {
      contents.insert(test::ReadFileBytes(Path(name)));
    }
    std::set<std::string> expected{"there before"};
    for (int w = 0; w < kWriters; ++w) {
      for (int i = 0; i < kFilesEach; ++i) {
        expected.insert("writer " + std::to_string(w) + " file " + std::to_string(i));
      }
    }
    EXPECT_EQ(contents, expected);
    EXPECT_EQ(names.size(), expected.size()); // no hidden or reserved file left
    EXPECT_EQ(test::ReadFileBytes(Path("x_a.pdf")), "there before");
  }
}

} // namespace
} // namespace pw::extract::output
