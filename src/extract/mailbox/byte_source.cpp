// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mailbox/byte_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "common/error.h"

namespace pw::extract::mailbox {

// m_path is declared before m_file, so it is set before the open, which may throw before the
// object exists.
FileSource::FileSource(const std::string& path) : m_path(path), m_file(common::OpenRegularFile(path)) {
  // Only a hint (read ahead further); nothing depends on it being taken.
  (void)::posix_fadvise(m_file.fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
}

std::size_t FileSource::Read(char* into, std::size_t room) {
  // A read interrupted by a signal is retried, any other failure throws, and 0 means end of file.
  for (;;) {
    const ssize_t got = ::read(m_file.fd.get(), into, room);
    if (got >= 0) {
      return static_cast<std::size_t>(got);
    }
    if (errno != EINTR) {
      throw common::ErrnoError("Cannot read", m_path);
    }
  }
}

std::size_t MemorySource::Read(char* into, std::size_t room) {
  const std::size_t count = std::min(room, m_bytes.size());
  // Each call hands out the front of the view and drops it, so once the view is used up every call
  // returns 0.
  if (count > 0) {
    std::memcpy(into, m_bytes.data(), count);
    m_bytes.remove_prefix(count);
  }
  return count;
}

std::string ReadFirstBytes(ByteSource& source, std::size_t count) {
  std::string head(count, '\0');
  std::size_t filled = 0;
  // A read may return fewer bytes than asked for, so this loops until `count` bytes or the end:
  // asking for 64 of a 10-byte file gives 10.
  while (filled < head.size()) {
    const std::size_t got = source.Read(head.data() + filled, head.size() - filled);
    if (got == 0) {
      break;
    }
    filled += got;
  }
  head.resize(filled);
  return head;
}

} // namespace pw::extract::mailbox
