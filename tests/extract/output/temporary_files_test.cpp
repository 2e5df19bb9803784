// SPDX-License-Identifier: GPL-3.0-or-later
// The cleanup an ending program runs (the window before its immediate exit,
// parcelwick-extract's signal handler): every hidden temporary file of a
// live output file goes, whichever thread made it and whichever output
// file took it over; published files stay.
#include "extract/output/temporary_files.h"

#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "extract/output/output_file.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/unnamed_files.h"

namespace pw::extract::output {
namespace {

class TemporaryFilesTest : public test::TempDirTest {
protected:
  std::string Path(const std::string& name) const { return (m_temp.path() / name).string(); }
};

TEST_F(TemporaryFilesTest, RemovingThemLeavesOnlyPublishedFiles) {
  const int code = test::InChild([&] {
    if (!test::ActLikeFat()) {
      return 77;
    }
    WriteNewOutputFile(Path("x_published.bin"), "published");
    OutputFile open(Path("x_open.bin"));
    open.Write("being written");
    OutputFile target(Path("x_target.bin"));
    {
      OutputFile ahead(Path("x_ahead.bin"));
      ahead.Write(std::string(2 * OutputFile::kBackgroundFromBytes, 'a')); // a writing thread too
      target.TakeOver(std::move(ahead));
    }
    // One made on another thread, still alive there.
    std::latch made(1);
    std::latch ended(1);
    std::thread other([&] {
      OutputFile elsewhere(Path("x_elsewhere.bin"));
      elsewhere.Write("from another thread");
      made.count_down();
      ended.wait();
    });
    made.wait();
    if (test::ListFolder(m_temp.path()).size() != 4) { // the published file and three hidden ones
      return 2;
    }
    RemoveTemporaryFiles();
    const bool onlyPublished = test::ListFolder(m_temp.path()) == std::vector<std::string>{"x_published.bin"};
    ::_exit(onlyPublished ? 0 : 3); // as the program ends: nothing runs on
  });
  if (code == 77) {
    GTEST_SKIP() << "the kernel refused the filter that makes files behave as on FAT";
  }
  EXPECT_EQ(code, 0);
  EXPECT_EQ(test::ListFolder(m_temp.path()), std::vector<std::string>{"x_published.bin"});
  EXPECT_EQ(test::ReadFileBytes(Path("x_published.bin")), "published");
}

TEST_F(TemporaryFilesTest, MoreFilesThanAPageOfSlotsAreAllRemoved) {
  // A parallel run holds a batch of unpublished files per message: on FAT,
  // many more hidden files at once than one page of slots records.
  const int code = test::InChild([&] {
    if (!test::ActLikeFat()) {
      return 77;
    }
    WriteNewOutputFile(Path("x_published.bin"), "published");
    std::vector<std::unique_ptr<OutputFile>> open;
    for (int i = 0; i < 2 * TemporaryNames::kSlotsPerPage + 10; ++i) {
      open.push_back(std::make_unique<OutputFile>(Path("x_" + std::to_string(i) + ".bin")));
      open.back()->Write("being written");
    }
    if (test::ListFolder(m_temp.path()).size() != open.size() + 1) {
      return 2;
    }
    RemoveTemporaryFiles();
    const bool onlyPublished = test::ListFolder(m_temp.path()) == std::vector<std::string>{"x_published.bin"};
    ::_exit(onlyPublished ? 0 : 3);
  });
  if (code == 77) {
    GTEST_SKIP() << "the kernel refused the filter that makes files behave as on FAT";
  }
  EXPECT_EQ(code, 0);
  EXPECT_EQ(test::ListFolder(m_temp.path()), std::vector<std::string>{"x_published.bin"});
}

} // namespace
} // namespace pw::extract::output
