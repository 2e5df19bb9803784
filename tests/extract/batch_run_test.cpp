// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/batch_run.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/error_report.h"
#include "common/host.h"
#include "extract/extraction_run.h"
#include "filelist/path_feed.h"
#include "support/fake_host.h"
#include "support/report_recorder.h"
#include "support/temp_dir.h"

namespace pw::extract {
namespace {

namespace fs = std::filesystem;

std::string Fixture(const std::string& name) { return (test::TestDataDir() / "eml" / name).string(); }

/// Every file of `folder` by name, with its bytes.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] = {std::istreambuf_iterator<char>(in), {}};
  }
  return files;
}

struct BatchOutcome {
  std::vector<std::string> reports;
  std::vector<std::string> messages; ///< the closing messages shown
  bool busyAfter = true;
  std::uint64_t messagesRead = 0;
};

/// Runs the messages of `feed` into `folder` with `jobs` workers;
/// `beforeMessage` hears of each message as its results are passed on.
BatchOutcome RunFeed(filelist::PathFeed& feed, const fs::path& folder, unsigned jobs,
                     const MessageObserver& beforeMessage = {}) {
  test::ReportRecorder recorder;
  test::FakeHost host;
  host.outputFolder = folder.string() + "/";
  common::SessionState state;
  RunBatch(host, state, feed, jobs, beforeMessage);
  return {recorder.texts(), host.messages, state.extractionBusy, state.messagesRead};
}

BatchOutcome RunJobs(const std::vector<std::string>& rows, const fs::path& folder, unsigned jobs,
                     const MessageObserver& beforeMessage = {}) {
  filelist::ListFeed feed(rows);
  return RunFeed(feed, folder, jobs, beforeMessage);
}

/// A feed that reports trouble of its own (a folder it cannot read) before
/// its second path and after its last one.
class ReportingFeed final : public filelist::PathFeed {
public:
  explicit ReportingFeed(std::vector<std::string> paths) : m_paths(std::move(paths)) {}

  std::optional<std::string> Next() override {
    if (m_next == 1 && !m_reportedSecond) {
      m_reportedSecond = true;
      common::ErrorReport("in Feed ", 1, "before the second path");
    }
    if (m_next >= m_paths.size()) {
      if (!m_reportedEnd) {
        m_reportedEnd = true;
        common::ErrorReport("in Feed ", 2, "past the last path");
      }
      return std::nullopt;
    }
    return m_paths[m_next++];
  }
  std::uint64_t FoundSoFar() const override { return m_next; }
  bool TotalKnown() const override { return false; }

private:
  std::vector<std::string> m_paths;
  std::size_t m_next = 0;
  bool m_reportedSecond = false;
  bool m_reportedEnd = false;
};

class BatchRunTest : public test::TempDirTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(BatchRunTest, AnOutputFolderGoneAtACommitStopsTheRunThereWithOneReport) {
  const std::vector<std::string> rows{Fixture("basic/one-attachment.eml"), Fixture("basic/three-attachments.eml"),
                                      Fixture("basic/one-attachment.eml")};
  const fs::path reference = m_temp.path() / "reference";
  fs::create_directory(reference);
  ASSERT_TRUE(RunJobs({rows[0]}, reference, 1).reports.empty());

  const fs::path out = m_temp.path() / "out";
  const fs::path moved = m_temp.path() / "moved";
  fs::create_directory(out);
  // Moved aside just before the second message's files are to get their
  // names: with several workers they were decoded in it already.
  const BatchOutcome outcome =
      RunJobs(rows, out, GetParam(), {[&](std::uint64_t number, const std::string&, const auto&) {
                if (number == 2) {
                  fs::rename(out, moved);
                }
              }});

  ASSERT_EQ(outcome.reports.size(), 1u) << "one report, not one per attachment";
  EXPECT_NE(outcome.reports[0].find("The output folder " + out.string()), std::string::npos) << outcome.reports[0];
  EXPECT_NE(outcome.reports[0].find("The run stopped at " + rows[1] + ": 2 of 3 messages were not processed"),
            std::string::npos)
      << outcome.reports[0];
  EXPECT_TRUE(outcome.messages.empty()) << "a stopped run is not \"Done.\"";
  EXPECT_FALSE(outcome.busyAfter);
  EXPECT_FALSE(fs::exists(out)) << "the run must not make the folder again";
  EXPECT_EQ(Contents(moved), Contents(reference)) << "the first message's files, nothing of the later ones";
}

TEST_P(BatchRunTest, AStoppedRunCountsTheMessagesItPassedOnNotTheOnesReadAhead) {
  // A mailbox of many messages: its worker reads on while the output folder
  // fails at the mailbox's first file. The summary's "messages read" must be
  // what a one-job run read: the first file and the mailbox's first message.
  const fs::path mbox = m_temp.path() / "many.mbox";
  {
    std::ifstream in(Fixture("basic/one-attachment.eml"), std::ios::binary);
    const std::string message{std::istreambuf_iterator<char>(in), {}};
    std::ofstream out(mbox, std::ios::binary);
    for (int i = 0; i < 100; ++i) {
      out << "From sender@example.org Mon Mar  4 08:00:00 2024\n" << message << "\n";
    }
  }
  const fs::path out = m_temp.path() / "out";
  fs::create_directory(out);
  const BatchOutcome outcome = RunJobs({Fixture("basic/one-attachment.eml"), mbox.string()}, out, GetParam(),
                                       {[&](std::uint64_t number, const std::string&, const auto&) {
                                         if (number == 2) {
                                           fs::rename(out, m_temp.path() / "moved");
                                         }
                                       }});

  ASSERT_EQ(outcome.reports.size(), 1u);
  EXPECT_EQ(outcome.messagesRead, 2u);
}

TEST_P(BatchRunTest, AMessagesStampIsTheOneOfTheFileThatWasRead) {
  // The second message is replaced (whole, by a rename) while the first one's
  // results are passed on: a worker may have read it before or after. An
  // old file read with the new file's stamp would let a resumed run skip a
  // file whose contents were never extracted.
  const fs::path second = m_temp.path() / "second.eml";
  const fs::path replacement = m_temp.path() / "replacement.eml";
  fs::copy_file(Fixture("basic/one-attachment.eml"), second);
  fs::copy_file(Fixture("basic/three-attachments.eml"), replacement);
  const auto oldSize = fs::file_size(second);
  const fs::path out = m_temp.path() / "out";
  fs::create_directory(out);
  std::optional<FileStamp> secondStamp;
  const auto outcome = RunJobs({Fixture("basic/one-attachment.eml"), second.string()}, out, GetParam(),
                               {[&](std::uint64_t number, const std::string&, const std::optional<FileStamp>& stamp) {
                                  if (number == 1) {
                                    fs::rename(replacement, second);
                                  } else {
                                    secondStamp = stamp;
                                  }
                                },
                                true});

  ASSERT_TRUE(outcome.reports.empty());
  ASSERT_TRUE(secondStamp.has_value());
  const bool oldOneRead = Contents(out).size() == 2; // one file from each message
  if (oldOneRead) {
    EXPECT_EQ(secondStamp->size, oldSize);
  } else {
    // Stamped before the rename and read after it is the safe way round:
    // the stamp no longer matches, so a resumed run reads it again.
    EXPECT_EQ(Contents(out).size(), 4u);
  }
}

TEST_P(BatchRunTest, TheFeedsOwnReportsComeWhereAOneJobRunMakesThem) {
  // Each missing message is reported when its results are passed on; the
  // feed's reports must come between them as they were made, and not while
  // a worker passes results on.
  std::vector<std::string> rows;
  for (int i = 1; i <= 4; ++i) {
    rows.push_back((m_temp.path() / ("missing-" + std::to_string(i) + ".eml")).string());
  }
  ReportingFeed feed(rows);
  const BatchOutcome outcome = RunFeed(feed, m_temp.path(), GetParam());

  std::vector<std::string> order;
  for (const std::string& report : outcome.reports) {
    for (const char* mark :
         {"missing-1", "missing-2", "missing-3", "missing-4", "before the second path", "past the last path"}) {
      if (report.find(mark) != std::string::npos) {
        order.push_back(mark);
        break;
      }
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{"missing-1", "before the second path", "missing-2", "missing-3",
                                             "missing-4", "past the last path"}));
}

TEST_P(BatchRunTest, NoPathsAndNoFolderAreTheWindowsMessages) {
  EXPECT_EQ(RunJobs({}, m_temp.path(), GetParam()).messages, std::vector<std::string>{kNoFilesMessage});
  EXPECT_EQ(RunJobs({Fixture("basic/one-attachment.eml")}, m_temp.path() / "missing", GetParam()).messages,
            std::vector<std::string>{kNoFolderMessage});
}

INSTANTIATE_TEST_SUITE_P(Jobs, BatchRunTest, ::testing::Values(1U, 4U),
                         [](const auto& test) { return "Jobs" + std::to_string(test.param); });

} // namespace
} // namespace pw::extract
