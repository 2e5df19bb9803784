// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pw::test {

/// How to start a program in a child process.
struct ChildOptions {
  std::filesystem::path workingFolder;  ///< empty: the test's own
  std::filesystem::path stdoutFile;     ///< empty: /dev/null
  std::filesystem::path stderrFile;     ///< empty: /dev/null
  bool asNobody = false;                ///< run as user and group 65534 (tests run as root)
  std::vector<std::string> environment; ///< extra "NAME=value" entries
};

/// How a child ended.
struct ChildResult {
  bool exited = false; ///< ended by exit, not by a signal
  int exitCode = -1;   ///< when `exited`
  int signal = 0;      ///< when not `exited`
  long peakRssKiB = 0; ///< the child's peak resident memory (ru_maxrss of wait4)
  std::string Describe() const;
};

/// A started child process; waits for it (and kills it) when destroyed
/// while still running, so that no test leaves a process behind.
class Child {
public:
  /// Starts `program` with `args` (argv[1] on). Throws std::runtime_error
  /// when fork fails; a program that cannot be started exits with 127.
  Child(const std::string& program, const std::vector<std::string>& args, const ChildOptions& options = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return m_pid; }
  /// Waits until the child ends.
  ChildResult Wait();
  /// Waits until the child ends or `limit` passes; nothing when it still runs.
  std::optional<ChildResult> WaitFor(std::chrono::milliseconds limit);

private:
  std::optional<ChildResult> Reap(bool block);
  pid_t m_pid = -1;
};

/// Starts `program` and waits for it.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const ChildOptions& options = {});

/// Runs `body` in a forked child of the test process and returns its exit
/// code (100 + the signal when it was killed), so that limits, identities
/// and filters set there never touch the test process. `body` returns the
/// exit code; gtest checks inside it do not reach the parent.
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

/// Polls `done` until it holds or `limit` passes; true when it held. For
/// waiting on something another process does: the limit is a deadline for
/// a failure, never a timing the test depends on.
template <class Condition>
bool PollUntil(Condition done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5)); // one poll step
  }
  return true;
}

} // namespace pw::test
