// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/unprivileged.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace pw::test {

std::vector<std::string> RowsWithoutPrivileges(const std::function<std::vector<std::string>()>& walk) {
  // Without root, permissions already apply, so the walk runs in this process.
  if (::geteuid() != 0) {
    return walk();
  }
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) {
    ADD_FAILURE() << "no pipe";
    return {};
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    // The group is dropped first, because after setuid the process could no longer change it;
    // _exit skips the test framework's exit handlers in the child.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
      ::_exit(2);
    }
    std::string out;
    for (const std::string& row : walk()) {
      out += row + "\n";
    }
    // A short single write exits with 3, so the parent reports a failure instead of reading
    // partial rows.
    const bool written = ::write(pipeFds[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
    ::_exit(written ? 0 : 3);
  }
  ::close(pipeFds[1]);
  std::string text;
  char buffer[4096];
  // The parent closed its write end, so read returns 0 once the child exits.
  for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Rows are still parsed after a failure, and the test carries the status.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "unprivileged walk failed, status " << status;
  std::vector<std::string> rows;
  // Only text ended by a newline becomes a row; anything after the last newline is dropped.
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    rows.push_back(text.substr(start, end - start));
  }
  return rows;
}

} // namespace pw::test
