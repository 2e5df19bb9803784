// SPDX-License-Identifier: GPL-3.0-or-later
// Faults of the file system during a whole run over real fixture messages:
// a disk that fills, an output folder that disappears or refuses writing,
// and two runs into one folder at once. In every case each failure is
// reported with what and where, the run goes on with the next attachment
// and message (unless the output folder itself fails: then the run stops
// with one report), no truncated file appears under an attachment's name,
// and no existing file is overwritten.
#include "extract/extraction_run.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "support/fake_host.h"
#include "support/unnamed_files.h"
#include "support/report_recorder.h"
#include "support/temp_dir.h"

namespace pw::extract {
namespace {

namespace fs = std::filesystem;

std::string Fixture(const std::string& name) { return (test::TestDataDir() / "eml" / name).string(); }

/// Fixture messages with attachments of every kind the run writes.
std::vector<std::string> FixtureRows() {
  return {Fixture("basic/one-attachment.eml"), Fixture("basic/three-attachments.eml"),
          Fixture("basic/nested-message.eml"), Fixture("encodings/rfc2231-names.eml")};
}

/// What a run left: its error reports and its closing messages.
struct RunOutcome {
  std::vector<std::string> reports;
  std::vector<std::string> messages;
};

constexpr char kSeparator = '\x1e';
constexpr char kSectionEnd = '\x1d';

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(kSeparator, start)) != std::string::npos; start = end + 1) {
    items.push_back(text.substr(start, end - start));
  }
  return items;
}

/// Runs the extraction of `rows` into `folder`.
RunOutcome RunInProcess(const std::vector<std::string>& rows, const std::string& folder,
                        std::function<void()> onEvents = {}) {
  test::FakeHost host;
  host.rows = rows;
  host.outputFolder = folder;
  host.onEvents = std::move(onEvents);
  common::SessionState state;
  test::ReportRecorder recorder;
  RunExtraction(host, state);
  return {recorder.texts(), host.messages};
}

/// Starts the same run in a child process, after `prepare` (a file-size
/// limit, another user) changed the child alone; `gate`, when given, is a
/// pipe read before the run starts, so that several children are let go at
/// once when the parent closes its end.
/// The outcome comes back through `outcomeFile`.
template <class Prepare>
pid_t StartRunInChild(const std::vector<std::string>& rows, const std::string& folder, const fs::path& outcomeFile,
                      Prepare prepare, const int* gate = nullptr) {
  std::ofstream{outcomeFile};
  ::chmod(outcomeFile.c_str(), 0666); // writable for the child, whoever it runs as
  const pid_t pid = ::fork();
  if (pid != 0) {
    return pid;
  }
  if (gate != nullptr) {
    ::close(gate[1]);
    char byte;
    while (::read(gate[0], &byte, 1) < 0 && errno == EINTR) {
    }
  }
  if (!prepare()) {
    ::_exit(3);
  }
  const RunOutcome outcome = RunInProcess(rows, folder);
  std::string text;
  for (const auto& report : outcome.reports) {
    text += report + kSeparator;
  }
  text += kSectionEnd;
  for (const auto& message : outcome.messages) {
    text += message + kSeparator;
  }
  std::ofstream file(outcomeFile, std::ios::binary);
  file << text;
  file.close(); // _exit skips destructors
  ::_exit(file.fail() ? 4 : 0);
}

RunOutcome FinishRunInChild(pid_t pid, const fs::path& outcomeFile) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run in the child failed: status " << status;
  const std::string text = test::ReadFileBytes(outcomeFile);
  const auto sectionEnd = std::min(text.find(kSectionEnd), text.size());
  return {Split(text.substr(0, sectionEnd)), Split(text.substr(std::min(sectionEnd + 1, text.size())))};
}

template <class Prepare>
RunOutcome RunInChild(const std::vector<std::string>& rows, const std::string& folder, const fs::path& outcomeFile,
                      Prepare prepare) {
  return FinishRunInChild(StartRunInChild(rows, folder, outcomeFile, prepare), outcomeFile);
}

/// Every file of `folder` with its bytes.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& name : test::ListFolder(folder)) {
    files[name] = test::ReadFileBytes(folder / name);
  }
  return files;
}

bool AsNobody() { return ::geteuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0); }

class ExtractionRunFaultTest : public test::TempDirTest {
protected:
  ExtractionRunFaultTest() {
    fs::create_directories(m_out);
    fs::create_directories(m_reference);
    ::chmod(m_temp.path().c_str(), 0755); // reachable for the ordinary user of some cases
    ::chmod(m_out.c_str(), 0777);
  }

  /// The files a run without any fault writes for `rows`.
  std::map<std::string, std::string> Reference(const std::vector<std::string>& rows) {
    const RunOutcome outcome = RunInProcess(rows, m_reference.string() + "/");
    EXPECT_TRUE(outcome.reports.empty());
    return Contents(m_reference);
  }

  std::string Folder() const { return m_out.string() + "/"; }

  fs::path m_out = m_temp.path() / "out";
  fs::path m_reference = m_temp.path() / "reference";
};

/// `count` attachments each reported once, every report naming `where`.
void ExpectReportsNaming(const RunOutcome& outcome, std::size_t count, const std::string& where) {
  EXPECT_EQ(outcome.reports.size(), count);
  for (const auto& report : outcome.reports) {
    EXPECT_NE(report.find(where), std::string::npos) << report;
  }
  EXPECT_EQ(outcome.messages, std::vector<std::string>{kRunDoneMessage}) << "the run went on to its end";
}

TEST_F(ExtractionRunFaultTest, AFullDiskCostsOnlyTheFileThatDidNotFit) {
  // A message whose first attachment outgrows the "disk" and whose second fits.
  std::string huge =
      "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"f\"\r\n\r\n--f\r\n"
      "Content-Disposition: attachment; filename=\"huge.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
  for (int line = 0; line < 8000; ++line) {
    huge += "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5\r\n"; // 51 bytes a line
  }
  huge += "--f\r\nContent-Disposition: attachment; filename=\"small.txt\"\r\n\r\nsmall\r\n--f--\r\n";
  const std::string big = m_temp.WriteFile("big.eml", huge);
  const std::vector<std::string> rows{Fixture("basic/one-attachment.eml"), big, Fixture("basic/three-attachments.eml")};
  auto expected = Reference(rows);
  ASSERT_GT(expected["big_1_huge.bin"].size(), 256u * 1024);
  m_temp.WriteFile("out/big_1_huge.bin", "existing");

  const RunOutcome outcome = RunInChild(rows, Folder(), m_temp.path() / "outcome", [] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{256 * 1024, 256 * 1024}; // no file may grow past 256 KiB
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  });

  ExpectReportsNaming(outcome, 1, m_out.string() + "/big_1_huge.bin");
  EXPECT_NE(outcome.reports.at(0).find("File too large"), std::string::npos) << outcome.reports.at(0);
  expected["big_1_huge.bin"] = "existing"; // untouched; the huge one appears under no name
  EXPECT_EQ(Contents(m_out), expected);
}

/// One report naming `where` and how far the run came, and no closing message.
void ExpectRunStopped(const RunOutcome& outcome, const std::string& where, const std::string& stoppedAt) {
  ASSERT_EQ(outcome.reports.size(), 1u) << "one report, not one per attachment";
  EXPECT_NE(outcome.reports[0].find(where), std::string::npos) << outcome.reports[0];
  EXPECT_NE(outcome.reports[0].find(stoppedAt), std::string::npos) << outcome.reports[0];
  EXPECT_TRUE(outcome.messages.empty()) << "a stopped run is not \"Done.\"";
}

TEST_F(ExtractionRunFaultTest, AnOutputFolderThatDisappearsStopsTheRunWithOneReport) {
  const std::vector<std::string> rows{Fixture("basic/one-attachment.eml"), Fixture("basic/three-attachments.eml"),
                                      Fixture("basic/one-attachment.eml")};
  const auto expected = Reference({rows[0]});
  int events = 0;
  fs::path moved = m_temp.path() / "moved";
  // Two event chances come before each message: the folder goes away (moved
  // aside, so that what it held can still be checked) before the second.
  const RunOutcome outcome = RunInProcess(rows, Folder(), [&] {
    if (++events == 3) {
      fs::rename(m_out, moved);
    }
  });
  ExpectRunStopped(outcome, "The output folder " + m_out.string() + " cannot be written: No such file or directory",
                   "The run stopped at " + rows[1] + ": 2 of 3 messages were not processed");
  EXPECT_FALSE(fs::exists(m_out)) << "the run must not make the folder again";
  EXPECT_EQ(Contents(moved), expected) << "the files published before are complete";
}

TEST_F(ExtractionRunFaultTest, AnOutputFolderRemovedDuringTheRunLeavesNothingBehind) {
  const std::vector<std::string> rows{Fixture("basic/three-attachments.eml"), Fixture("basic/one-attachment.eml")};
  int events = 0;
  const RunOutcome outcome = RunInProcess(rows, Folder(), [&] {
    if (++events == 2) { // just before the first message is read
      fs::remove_all(m_out);
    }
  });
  ExpectRunStopped(outcome, m_out.string(), "2 of 2 messages were not processed");
  EXPECT_EQ(test::ListFolder(m_temp.path()), (std::vector<std::string>{"reference"}));
}

TEST_F(ExtractionRunFaultTest, AReadOnlyOutputFolderIsReportedAndKeepsWhatItHeld) {
  m_temp.WriteFile("out/one-attachment_a.pdf", "existing");
  ::chmod(m_out.c_str(), 0555);
  const RunOutcome outcome = RunInChild({Fixture("basic/one-attachment.eml"), Fixture("basic/three-attachments.eml")},
                                        Folder(), m_temp.path() / "outcome", AsNobody); // permissions do not bind root
  ExpectRunStopped(outcome, "The output folder " + m_out.string() + " cannot be written: Permission denied",
                   "2 of 2 messages were not processed");
  EXPECT_EQ(Contents(m_out), (std::map<std::string, std::string>{{"one-attachment_a.pdf", "existing"}}));
}

TEST_F(ExtractionRunFaultTest, AFlushThatFailsAtTheEndIsReportedNamingTheFolder) {
  // "Done." means the files are on the disk: the run flushes the output
  // file system once before it, and a disk that fails then is reported.
  const std::vector<std::string> rows{Fixture("basic/one-attachment.eml")};
  const auto expected = Reference(rows);
  const RunOutcome outcome =
      RunInChild(rows, Folder(), m_temp.path() / "outcome", [] { return test::FailSystemCall(SYS_syncfs, EIO); });
  ExpectReportsNaming(outcome, 1, "Cannot write the files in " + Folder() + " out to the disk: " + std::strerror(EIO));
  EXPECT_EQ(Contents(m_out), expected);
}

TEST_F(ExtractionRunFaultTest, TwoRunsIntoOneFolderAtOnceLoseAndOverwriteNothing) {
  std::vector<std::string> rows;
  for (int round = 0; round < 10; ++round) {
    for (const auto& row : FixtureRows()) {
      rows.push_back(row);
    }
  }
  // Every file a run writes, as a multiset of contents.
  std::vector<std::string> expected;
  for (const auto& [name, bytes] : Reference(rows)) {
    expected.push_back(bytes);
  }
  ASSERT_EQ(expected.size(), 10u * 10u); // ten files a round
  const std::vector<std::string> oneRun = expected;
  expected.insert(expected.end(), oneRun.begin(), oneRun.end()); // two runs
  expected.push_back("existing");
  m_temp.WriteFile("out/one-attachment_a.pdf", "existing");

  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  const auto none = [] { return true; };
  const pid_t first = StartRunInChild(rows, Folder(), m_temp.path() / "outcome1", none, gate);
  const pid_t second = StartRunInChild(rows, Folder(), m_temp.path() / "outcome2", none, gate);
  ::close(gate[0]);
  ::close(gate[1]); // both runs start now
  const RunOutcome one = FinishRunInChild(first, m_temp.path() / "outcome1");
  const RunOutcome two = FinishRunInChild(second, m_temp.path() / "outcome2");

  EXPECT_TRUE(one.reports.empty() && two.reports.empty());
  const auto files = Contents(m_out);
  EXPECT_EQ(files.at("one-attachment_a.pdf"), "existing");
  std::vector<std::string> written;
  for (const auto& [name, bytes] : files) {
    written.push_back(bytes);
  }
  std::sort(written.begin(), written.end());
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> missing, extra;
  std::set_difference(expected.begin(), expected.end(), written.begin(), written.end(), std::back_inserter(missing));
  std::set_difference(written.begin(), written.end(), expected.begin(), expected.end(), std::back_inserter(extra));
  EXPECT_TRUE(missing.empty() && extra.empty())
      << missing.size() << " contents missing, " << extra.size() << " unexpected, e.g. "
      << (extra.empty() ? std::string() : extra.front().substr(0, 200)) << " instead of "
      << (missing.empty() ? std::string() : missing.front().substr(0, 200));
}

} // namespace
} // namespace pw::extract
