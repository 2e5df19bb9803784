// Faults of the file system around one output file: a full disk, a folder
// that disappears or refuses writing, and two writers racing for one name.
// In every case the failure is an error naming the file, nothing truncated
// appears under a final name, and nothing existing is replaced.
#include "extract/output_file.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "common/error.h"
#include "support/temp_dir.h"

namespace pw::extract {
namespace {

class OutputFileFaultTest : public test::TempDirTest {
protected:
  std::string Path(const std::string& name) const { return (m_temp.path() / name).string(); }
};

/// Runs `body` in a child process and returns its exit code, so that limits
/// and identities changed there never touch the test process.
template <class Body>
int InChild(Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST_F(OutputFileFaultTest, AFullDiskIsReportedAndLeavesNothingUnderTheName) {
  m_temp.WriteFile("x_a.bin", "existing");
  const int code = InChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1 << 20, 1 << 20}; // the "disk" holds 1 MiB per file
    ::setrlimit(RLIMIT_FSIZE, &limit);
    try {
      OutputFile file(Path("x_a.bin"));
      file.Write(std::string(3 << 20, 'z'));
      file.Publish();
      return 1;
    } catch (const common::Error& e) {
      return std::string(e.what()).find("x_a.bin") != std::string::npos ? 0 : 2;
    }
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(test::ListFolder(m_temp.path()), std::vector<std::string>{"x_a.bin"});
  EXPECT_EQ(test::ReadFileBytes(Path("x_a.bin")), "existing");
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
  const int code = InChild([&] {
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
  constexpr int kWriters = 8;
  constexpr int kFilesEach = 25;
  std::vector<std::vector<std::string>> published(kWriters);
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kFilesEach; ++i) {
        published[w].push_back(WriteNewOutputFile(Path("x_a.pdf"), "writer " + std::to_string(w) + " file " +
                                                                          std::to_string(i)));
      }
    });
  }
  for (auto& t : writers) {
    t.join();
  }
  std::set<std::string> names;
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kFilesEach; ++i) {
      const auto& path = published[w][i];
      names.insert(path);
      EXPECT_EQ(test::ReadFileBytes(path), "writer " + std::to_string(w) + " file " + std::to_string(i));
    }
  }
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kWriters * kFilesEach));
  EXPECT_EQ(test::ListFolder(m_temp.path()).size(), names.size());
}

} // namespace
} // namespace pw::extract
