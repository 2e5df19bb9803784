// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/output/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/error.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/unnamed_files.h"

namespace pw::extract::output {
namespace {

using std::chrono::sys_days;
using std::chrono::sys_seconds;
using namespace std::chrono_literals;

/// The ways a file gets its name: linking an unnamed file, renaming a
/// hidden temporary one, moving it onto a reserved name (FAT).
enum class Publishing { Unnamed, HiddenTemporary, Reservation };

const char* Describe(Publishing publishing) {
  switch (publishing) {
  case Publishing::Unnamed:
    return "unnamed file";
  case Publishing::HiddenTemporary:
    return "hidden temporary name";
  case Publishing::Reservation:
    return "reserved name, like FAT";
  }
  return "?";
}

constexpr Publishing kAllWays[] = {Publishing::Unnamed, Publishing::HiddenTemporary, Publishing::Reservation};

/// Makes this (child) process publish the way asked; false when the
/// kernel refuses the filter that does it.
bool PublishBy(Publishing publishing) {
  switch (publishing) {
  case Publishing::Unnamed:
    return true;
  case Publishing::HiddenTemporary:
    return test::RefuseUnnamedFiles();
  case Publishing::Reservation:
    return test::ActLikeFat();
  }
  return false;
}

constexpr int kFilterRefused = 77;

std::int64_t ModifiedSeconds(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return -1;
  }
  return info.st_mtim.tv_sec;
}

class OutputFileTimeTest : public test::TempDirTest {
protected:
  std::string Path(const std::string& name) const { return (m_temp.path() / name).string(); }

  /// Runs `body` in a child publishing the way asked; its exit code, or
  /// kFilterRefused.
  template <class Body>
  static int InChildPublishing(Publishing publishing, Body body) {
    return test::InChild([&] { return PublishBy(publishing) ? body() : kFilterRefused; });
  }
};

TEST_F(OutputFileTimeTest, ThePublishedFileHasTheTimeOnEveryWayOfPublishing) {
  const sys_seconds when = sys_days{std::chrono::year{2003} / 4 / 5} + 6h + 7min + 9s;
  const std::int64_t expected = when.time_since_epoch().count();
  for (const Publishing publishing : kAllWays) {
    SCOPED_TRACE(Describe(publishing));
    std::filesystem::remove_all(m_temp.path());
    std::filesystem::create_directory(m_temp.path());
    const int code = InChildPublishing(publishing, [&] {
      // Small (the caller's thread), large (a writing thread), and taken
      // over: the content decoded ahead gets the taker's time.
      OutputFile small(Path("small.bin"));
      small.SetModificationTime(when);
      small.Write("a few bytes");
      OutputFile large(Path("large.bin"));
      large.SetModificationTime(when);
      large.Write(std::string(OutputFile::kBackgroundFromBytes, 'a'));
      large.Write(std::string(OutputFile::kBackgroundFromBytes, 'b'));
      OutputFile taker(Path("taker.bin"));
      taker.SetModificationTime(when);
      {
        OutputFile ahead(Path("ahead.bin"));
        ahead.SetModificationTime(when - 24h);
        ahead.Write("decoded ahead");
        taker.TakeOver(std::move(ahead));
      }
      for (OutputFile* file : {&small, &large, &taker}) {
        const std::string path = file->Publish();
        if (ModifiedSeconds(path) != expected) {
          return 2;
        }
      }
      return 0;
    });
    if (code == kFilterRefused) {
      GTEST_SKIP() << "the kernel refused the filter that changes what files can do";
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(test::ListFolder(m_temp.path()), (std::vector<std::string>{"large.bin", "small.bin", "taker.bin"}));
  }
}

TEST_F(OutputFileTimeTest, ATakerWithoutATimeDoesNotTakeTheOneOfTheContent) {
  const sys_seconds old = sys_days{std::chrono::year{1995} / 1 / 1};
  OutputFile taker(Path("taker.bin"));
  {
    OutputFile ahead(Path("ahead.bin"));
    ahead.SetModificationTime(old);
    ahead.Write("decoded ahead");
    taker.TakeOver(std::move(ahead));
  }
  const std::string path = taker.Publish();
  EXPECT_NE(ModifiedSeconds(path), old.time_since_epoch().count());
}

TEST_F(OutputFileTimeTest, AFileWhoseTimeCannotBeSetNeverGetsItsName) {
  // The time is set before the name is given: when setting it fails, the
  // file does not appear at all (set after, it would have).
  for (const Publishing publishing : kAllWays) {
    SCOPED_TRACE(Describe(publishing));
    std::filesystem::remove_all(m_temp.path());
    std::filesystem::create_directory(m_temp.path());
    const int code = InChildPublishing(publishing, [&] {
      if (!test::FailSystemCall(SYS_utimensat, EIO)) {
        return kFilterRefused;
      }
      OutputFile file(Path("x_a.bin"));
      file.SetModificationTime(sys_days{std::chrono::year{2010} / 1 / 1});
      file.Write("content");
      try {
        file.Publish();
        return 2;
      } catch (const common::Error& error) {
        if (std::string(error.what()).find(Path("x_a.bin")) == std::string::npos) {
          return 3;
        }
      }
      return 0;
    });
    if (code == kFilterRefused) {
      GTEST_SKIP() << "the kernel refused the filter that changes what files can do";
    }
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(test::ListFolder(m_temp.path()).empty());
  }
}

TEST_F(OutputFileTimeTest, TimesBefore1970AndFarAheadAreStoredAsTheFileSystemCan) {
  // Taken as they are: the file gets what the file system makes of the
  // time, the same as a file given that time directly.
  const sys_seconds cases[] = {
      sys_days{std::chrono::year{1969} / 7 / 20} + 20h + 17min + 40s, // before 1970: negative
      sys_days{std::chrono::year{1901} / 12 / 14},                    // near ext4's first second
      sys_days{std::chrono::year{2038} / 1 / 19} + 3h + 14min + 8s,   // past 32-bit seconds
      sys_days{std::chrono::year{2400} / 2 / 29},                     // past FAT's last year
      sys_days{std::chrono::year{9999} / 12 / 31},                    // past ext4's last year
  };
  for (const sys_seconds when : cases) {
    const std::int64_t seconds = when.time_since_epoch().count();
    SCOPED_TRACE(seconds);
    // What this file system makes of the time.
    m_temp.WriteFile("reference", "");
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Path("reference").c_str(), times, 0), 0);
    const std::int64_t stored = ModifiedSeconds(Path("reference"));

    OutputFile file(Path("x_a.bin"));
    file.SetModificationTime(when);
    file.Write("content");
    const std::string path = file.Publish();
    EXPECT_EQ(ModifiedSeconds(path), stored);
    std::filesystem::remove(path);
  }
}

TEST_F(OutputFileTimeTest, NoTimeAfterPublishing) {
  OutputFile file(Path("x_a.bin"));
  file.Write("content");
  file.Publish();
  EXPECT_THROW(file.SetModificationTime(sys_days{std::chrono::year{2010} / 1 / 1}), common::Error);
}

} // namespace
} // namespace pw::extract::output
