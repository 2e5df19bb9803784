// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pw::test {

namespace {

/// Points descriptor `target` at `file` (or /dev/null); in the child only.
void Redirect(int target, const std::filesystem::path& file) {
  // An empty path means /dev/null, and an existing file is truncated. If open fails, the
  // descriptor keeps what the child inherited.
  const char* path = file.empty() ? "/dev/null" : file.c_str();
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    ::dup2(fd, target);
    ::close(fd);
  }
}

} // namespace

std::string ChildResult::Describe() const {
  return exited ? "exit code " + std::to_string(exitCode) : "killed by signal " + std::to_string(signal);
}

// The argv and envp pointers point into `all` and `env`, which are not changed after this, so the
// pointers stay valid through execve.
Child::Child(const std::string& program, const std::vector<std::string>& args, const ChildOptions& options) {
  // Everything the child needs is built before fork: only async-signal-safe
  // calls happen between fork and exec.
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : all) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  std::vector<std::string> env;
  // The inherited environment is copied first and the extra entries are appended after it.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    env.emplace_back(*entry);
  }
  env.insert(env.end(), options.environment.begin(), options.environment.end());
  std::vector<char*> envp;
  for (auto& entry : env) {
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);

  m_pid = ::fork();
  if (m_pid < 0) {
    throw std::runtime_error("cannot fork");
  }
  // In the child: exit 126 when chdir or the change of identity fails, and 127 when execve
  // returns. Groups are dropped before setgid and setgid before setuid, because after setuid the
  // process can no longer change them.
  if (m_pid == 0) {
    Redirect(STDOUT_FILENO, options.stdoutFile);
    Redirect(STDERR_FILENO, options.stderrFile);
    if (!options.workingFolder.empty() && ::chdir(options.workingFolder.c_str()) != 0) {
      ::_exit(126);
    }
    if (options.asNobody && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(126);
    }
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
}

// Killing before a blocking reap means the destructor cannot wait forever, and no zombie is left.
Child::~Child() {
  if (m_pid > 0) {
    ::kill(m_pid, SIGKILL);
    Reap(true);
  }
}

// wait4 is retried when a signal interrupts it. A result of 0 from WNOHANG means the child still
// runs, so nothing is returned. An error means it cannot be waited for: the pid is forgotten and a
// default result is returned.
std::optional<ChildResult> Child::Reap(bool block) {
  int status = 0;
  rusage usage{};
  pid_t got;
  do {
    got = ::wait4(m_pid, &status, block ? 0 : WNOHANG, &usage);
  } while (got < 0 && errno == EINTR);
  if (got != m_pid) {
    if (got < 0) {
      m_pid = -1;
      return ChildResult{};
    }
    return std::nullopt;
  }
  m_pid = -1;
  ChildResult result;
  result.exited = WIFEXITED(status);
  result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result.peakRssKiB = usage.ru_maxrss;
  return result;
}

// A child already reaped gives the default result, with exited false.
ChildResult Child::Wait() { return m_pid > 0 ? *Reap(true) : ChildResult{}; }

std::optional<ChildResult> Child::WaitFor(std::chrono::milliseconds limit) {
  std::optional<ChildResult> result;
  // Polls a non-blocking reap every 5 ms. If the limit passes first, the result stays empty and
  // the child keeps running until the destructor.
  PollUntil([&] { return (result = Reap(false)).has_value(); }, limit);
  return result;
}

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args, const ChildOptions& options) {
  Child child(program, args, options);
  return child.Wait();
}

} // namespace pw::test
