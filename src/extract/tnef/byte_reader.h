// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "extract/tnef/tnef_reader.h"

namespace pw::extract::tnef {

/// A cursor over bytes of a TNEF stream that reads little-endian numbers
/// and pieces, each checked against what remains. Offsets in its errors
/// count from the start of the whole stream.
class ByteReader {
public:
  /// `bytes` start at `offset` in the stream; `region` names them in errors
  /// ("the stream", "the attribute at offset 22").
  ByteReader(std::string_view bytes, std::uint64_t offset, std::string region)
      : m_bytes(bytes), m_start(offset), m_region(std::move(region)) {}

  std::uint64_t Remaining() const { return m_bytes.size() - m_pos; }
  /// The offset of the next byte in the whole stream.
  std::uint64_t Offset() const { return m_start + m_pos; }

  std::uint16_t U16(const char* what) { return static_cast<std::uint16_t>(Number(2, what)); }
  std::uint32_t U32(const char* what) { return static_cast<std::uint32_t>(Number(4, what)); }

  /// The next `count` bytes; throws when fewer remain, naming `what` as
  /// starting at `startedAt` (by default here).
  std::string_view Take(std::uint64_t count, const char* what) { return Take(count, what, Offset()); }
  std::string_view Take(std::uint64_t count, const char* what, std::uint64_t startedAt) {
    if (count > Remaining()) {
      throw TnefError(std::string(what) + " at offset " + std::to_string(startedAt) + " runs past the end of " +
                          m_region,
                      startedAt);
    }
    const auto piece = m_bytes.substr(m_pos, static_cast<std::size_t>(count));
    m_pos += static_cast<std::size_t>(count);
    return piece;
  }

  /// Skips the padding after a value of `size` bytes up to a multiple of 4.
  /// A region may end without the padding of its last value.
  void SkipPadding(std::uint64_t size) {
    const std::uint64_t padding = (4 - size % 4) % 4;
    m_pos += static_cast<std::size_t>(padding < Remaining() ? padding : Remaining());
  }

private:
  std::uint64_t Number(unsigned width, const char* what) {
    const auto bytes = Take(width, what);
    std::uint64_t value = 0;
    for (unsigned i = width; i-- > 0;) {
      value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return value;
  }

  std::string_view m_bytes;
  std::size_t m_pos = 0;
  std::uint64_t m_start;
  std::string m_region;
};

} // namespace pw::extract::tnef
