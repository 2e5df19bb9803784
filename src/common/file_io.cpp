// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/file_io.h"

#include <cerrno>
#include <unistd.h>

namespace pw::common {

namespace {

/// Calls `transfer(done)` for the rest of `bytes` until all are moved or it
/// returns 0 (end of file); -1 with errno set when it fails.
template <class Transfer>
ssize_t TransferAll(std::size_t bytes, Transfer&& transfer) {
  std::size_t done = 0;
  while (done < bytes) {
    const ssize_t moved = transfer(done);
    if (moved < 0) {
      if (errno == EINTR) {
        continue;
      }
      return -1;
    }
    if (moved == 0) {
      break;
    }
    done += static_cast<std::size_t>(moved);
  }
  return static_cast<ssize_t>(done);
}

} // namespace

ssize_t ReadAll(int fd, char* data, std::size_t bytes) {
  return TransferAll(bytes, [&](std::size_t done) { return ::read(fd, data + done, bytes - done); });
}

ssize_t PreadAll(int fd, char* data, std::size_t bytes, off_t at) {
  return TransferAll(
      bytes, [&](std::size_t done) { return ::pread(fd, data + done, bytes - done, at + static_cast<off_t>(done)); });
}

int WriteAll(int fd, const char* data, std::size_t bytes) {
  const ssize_t written = TransferAll(bytes, [&](std::size_t done) { return ::write(fd, data + done, bytes - done); });
  if (written < 0) {
    return errno;
  }
  // A write that moves nothing although asked for bytes would otherwise
  // leave the file short without a word.
  return static_cast<std::size_t>(written) == bytes ? 0 : EIO;
}

} // namespace pw::common
