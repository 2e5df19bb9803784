// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/scratch_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include "common/error.h"

namespace pw::common {

namespace {

std::string TemporaryFolder() {
  // An empty TMPDIR counts as unset, so the folder is never the empty string.
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

/// An unnamed file in `folder`; where the file system has none, a named
/// one removed at once.
int MakeUnnamedFile(const std::string& folder) {
  // O_TMPFILE makes a file with no directory entry. These three errors are what a kernel or file
  // system without it gives. Any other failure is returned as it is, for the constructor to
  // report.
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
    return fd;
  }
  std::string name = JoinPath(folder, ".parcelwick-scratch-XXXXXX");
  // mkostemp replaces the six X in place, so the name must be writable. Unlinking it at once
  // leaves only the descriptor.
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) {
    ::unlink(name.c_str());
  }
  return named;
}

} // namespace

ScratchFile::ScratchFile() : m_folder(TemporaryFolder()), m_fd(MakeUnnamedFile(m_folder)) {
  if (m_fd.get() < 0) {
    throw ErrnoError("Cannot make a temporary file in", m_folder);
  }
}

void ScratchFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(m_fd.get(), bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    if (wrote <= 0) {
      throw ErrnoError("Cannot write a temporary file in", m_folder);
    }
    // A short write leaves the rest for the next turn, and m_size counts only the bytes that
    // landed; a write of zero bytes counts as a failure.
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
    m_size += static_cast<std::uint64_t>(wrote);
  }
}

OpenedFile ScratchFile::Reopen() const {
  // Opening through /proc gives a new open file with its own offset at 0, so reading it leaves
  // m_fd's write offset alone, where a dup would share it.
  const std::string self = "/proc/self/fd/" + std::to_string(m_fd.get());
  OpenedFile file{UniqueFd(::open(self.c_str(), O_RDONLY | O_CLOEXEC)), {}};
  if (file.fd.get() < 0 || ::fstat(file.fd.get(), &file.info) != 0) {
    throw ErrnoError("Cannot read a temporary file in", m_folder);
  }
  return file;
}

MappedFile::MappedFile(int fd, std::uint64_t size, const std::string& name) : m_size(static_cast<std::size_t>(size)) {
  // mmap refuses a length of zero, so an empty file keeps the null, empty view.
  if (m_size == 0) {
    return;
  }
  m_data = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (m_data == MAP_FAILED) {
    m_data = nullptr;
    m_size = 0;
    throw ErrnoError("Cannot read", name);
  }
}

MappedFile::~MappedFile() {
  if (m_data != nullptr) {
    ::munmap(m_data, m_size);
  }
}

} // namespace pw::common
