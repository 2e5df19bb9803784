// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <sys/types.h>

namespace pw::common {

// Whole transfers over a file descriptor. The system calls may move fewer
// bytes than asked (pipes, signals, large requests) and fail with EINTR
// when a signal arrives first; these go on until the transfer is done.

/// Reads into `data` until `bytes` bytes are read or the file ends. Returns
/// how many were read (fewer than `bytes` only at the end of the file), or
/// -1 with errno set when a read fails.
ssize_t ReadAll(int fd, char* data, std::size_t bytes);

/// ReadAll from offset `at` without moving the file offset.
ssize_t PreadAll(int fd, char* data, std::size_t bytes, off_t at);

/// Writes all `bytes` bytes at `data`. Returns 0, or the errno of the failed
/// write.
int WriteAll(int fd, const char* data, std::size_t bytes);

} // namespace pw::common
