// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/path_helpers.h"

namespace pw::extract::mailbox {

/// Bytes read front to back in blocks, for the streamed container readers.
/// One virtual call per block, none per byte.
class ByteSource {
public:
  virtual ~ByteSource() = default;
  /// Copies the next bytes, at most `room`, to `into` and says how many;
  /// 0 only at the end. Throws common::Error when the bytes cannot be read.
  virtual std::size_t Read(char* into, std::size_t room) = 0;
};

/// The first `count` bytes of `source` (fewer when it ends first). Throws
/// as ByteSource::Read.
std::string ReadFirstBytes(ByteSource& source, std::size_t count);

/// A regular file read from its start (common::OpenRegularFile: a pipe or a
/// folder is refused when the source is made).
class FileSource : public ByteSource {
public:
  /// Throws common::Error "Cannot open <path>: <reason>".
  explicit FileSource(const std::string& path);
  /// Throws common::Error "Cannot read <path>: <reason>".
  std::size_t Read(char* into, std::size_t room) override;
  /// The size the file had when it was opened.
  std::uint64_t size() const { return static_cast<std::uint64_t>(m_file.info.st_size); }

private:
  std::string m_path;
  common::OpenedFile m_file;
};

/// Bytes in memory, borrowed: they must outlive the source.
class MemorySource : public ByteSource {
public:
  explicit MemorySource(std::string_view bytes) : m_bytes(bytes) {}
  std::size_t Read(char* into, std::size_t room) override;

private:
  std::string_view m_bytes;
};

} // namespace pw::extract::mailbox
