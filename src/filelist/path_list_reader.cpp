// SPDX-License-Identifier: GPL-3.0-or-later
#include "filelist/path_list_reader.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/error.h"

namespace pw::filelist {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

/// The name used in messages about the list.
std::string ListName(const std::string& source) { return source == "-" ? "standard input" : source; }

} // namespace

// A path longer than the buffer is still read whole, because Next keeps appending across Fill
// calls until it finds a separator.
PathListReader::PathListReader(const std::string& source, char separator)
    : m_source(source), m_separator(separator), m_buffer(kBufferSize) {
  if (source == "-") {
    m_fd = STDIN_FILENO;
  } else {
    // Not blocking on open: a named pipe without a writer would hang here.
    m_owned = common::UniqueFd(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (m_owned.get() < 0) {
      throw common::ErrnoError("Cannot open the list of files", source);
    }
    m_fd = m_owned.get();
  }
  struct stat info {};
  // If fstat fails, m_regularFile stays false, so the list is treated as one that cannot be read a
  // second time.
  if (::fstat(m_fd, &info) == 0) {
    m_regularFile = S_ISREG(info.st_mode);
    if (S_ISDIR(info.st_mode)) {
      // errno is set here because fstat succeeded and left no error code of its own for this case.
      errno = EISDIR;
      throw common::ErrnoError("Cannot read the list of files", ListName(source));
    }
  }
  // Only a file opened here had O_NONBLOCK, so standard input keeps its own flags.
  if (m_owned.get() >= 0) {
    // Reads may wait for a writer from now on.
    const int flags = ::fcntl(m_fd, F_GETFL);
    if (flags >= 0) {
      ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK);
    }
  }
}

// Example: with bytes "a\n\nb" and separator '\n', the first call returns "a". The next call skips
// the empty record, keeps "b" while Fill runs, and returns "b" once input ends.
std::optional<std::string> PathListReader::Next() {
  std::string path;
  for (;;) {
    const auto begin = m_buffer.begin() + static_cast<std::ptrdiff_t>(m_begin);
    const auto end = m_buffer.begin() + static_cast<std::ptrdiff_t>(m_end);
    const auto separator = std::find(begin, end, m_separator);
    path.append(begin, separator);
    // m_begin moves to the separator, or to m_end, so bytes already copied into `path` are never
    // scanned again.
    m_begin = static_cast<std::size_t>(separator - m_buffer.begin());
    if (separator != end) {
      ++m_begin;
      if (!path.empty()) {
        return path;
      }
      continue;
    }
    // Fill resets m_begin and m_end; a partial path survives because it was already copied into
    // `path`.
    if (!Fill()) {
      if (path.empty()) {
        return std::nullopt;
      }
      return path;
    }
  }
}

bool PathListReader::Fill() {
  m_begin = 0;
  m_end = 0;
  while (!m_ended) {
    const ssize_t got = ::read(m_fd, m_buffer.data(), m_buffer.size());
    if (got > 0) {
      m_end = static_cast<std::size_t>(got);
      return true;
    }
    // An interrupted read is retried. Zero bytes or an error set m_ended first, so later calls
    // return false without reading again.
    if (got < 0 && errno == EINTR) {
      continue;
    }
    m_ended = true;
    if (got < 0) {
      throw common::ErrnoError("Cannot read the list of files", ListName(m_source));
    }
  }
  return false;
}

} // namespace pw::filelist
