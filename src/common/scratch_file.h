// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/path_helpers.h"
#include "common/unique_fd.h"

namespace pw::common {

/// A file without a name in the temporary folder ($TMPDIR, else /tmp) for
/// bytes too many to hold in memory: a message cut out of a container, the
/// decoded content of a winmail.dat. Gone with the object (or the process),
/// whatever happens.
class ScratchFile {
public:
  /// Throws common::Error naming the folder when no file can be made there.
  ScratchFile();

  /// Appends `bytes`. Throws common::Error when the write fails (full disk).
  void Write(std::string_view bytes);

  /// Bytes written so far.
  std::uint64_t size() const { return m_size; }

  /// A new descriptor of the file, read from its start, and its facts.
  OpenedFile Reopen() const;

  int fd() const { return m_fd.get(); }

private:
  std::string m_folder;
  UniqueFd m_fd;
  std::uint64_t m_size = 0;
};

/// A read-only view of a whole file in memory (mmap): the pages are read
/// when touched and dropped by the kernel under pressure, so a large file
/// costs no heap. An empty file gives an empty view.
class MappedFile {
public:
  /// Maps `fd` (not taken over) of `size` bytes. Throws common::Error
  /// naming `name` when the mapping fails.
  MappedFile(int fd, std::uint64_t size, const std::string& name);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::string_view bytes() const { return {static_cast<const char*>(m_data), m_size}; }

private:
  void* m_data = nullptr;
  std::size_t m_size = 0;
};

} // namespace pw::common
