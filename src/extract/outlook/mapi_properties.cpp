// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/outlook/mapi_properties.h"

#include "common/utf8.h"

#include <cstdio>

namespace pw::extract::outlook {

const unsigned char kMessageClassId[16] = {0x0B, 0x0D, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                           0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

namespace {

// Callers must leave four bytes at `at`; FindFixedProperty's loop guarantees this for offsets up
// to 15 bytes past an entry's start.
std::uint32_t ReadLe32(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) {
    // The cast to unsigned char comes first so that bytes of 0x80 and above are not sign-extended
    // into the upper bits.
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]));
  };
  return byte(0) | (byte(1) << 8) | (byte(2) << 16) | (byte(3) << 24);
}

// The -1 marks a character that is not a hex digit, which makes AttachmentNumber reject the whole
// name.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

} // namespace

std::string PropertyStreamName(std::uint16_t id, std::uint16_t type) {
  // Eight hex digits and the NUL fit, because each 16-bit value prints as at most four digits. For
  // example, id 0x0037 and type 0x001F give "__substg1.0_0037001F".
  char text[16];
  std::snprintf(text, sizeof text, "%04X%04X", static_cast<unsigned>(id), static_cast<unsigned>(type));
  return std::string(kPropertyStreamPrefix) + text;
}

std::optional<std::uint32_t> AttachmentNumber(std::string_view name) {
  // Exactly eight digits are required, so the number always fits 32 bits and no shift drops a
  // digit.
  if (name.size() != kAttachmentPrefix.size() + 8 || name.substr(0, kAttachmentPrefix.size()) != kAttachmentPrefix) {
    return std::nullopt;
  }
  std::uint32_t number = 0;
  for (const char c : name.substr(kAttachmentPrefix.size())) {
    const int digit = HexDigit(c);
    if (digit < 0) {
      return std::nullopt;
    }
    // Each digit shifts in four bits; "0000001A" builds 1, then 0x1A = 26.
    number = (number << 4) | static_cast<std::uint32_t>(digit);
  }
  return number;
}

std::optional<std::uint64_t> FindFixedProperty(std::string_view stream, std::size_t headerSize, std::uint16_t id,
                                               std::uint16_t type) {
  // For example, id 0x3705 and type 0x0003 give the tag 0x37050003.
  const std::uint32_t wanted = (static_cast<std::uint32_t>(id) << 16) | type;
  // Testing `at <= stream.size()` first keeps the subtraction from wrapping when the header is
  // longer than the stream, which then yields nothing.
  for (std::size_t at = headerSize; at <= stream.size() && stream.size() - at >= kPropertyEntrySize;
       at += kPropertyEntrySize) {
    if (ReadLe32(stream, at) == wanted) {
      // An entry holds its tag in bytes 0..3 and its value in bytes 8..15; bytes 4..7 are skipped.
      return ReadLe32(stream, at + 8) | (static_cast<std::uint64_t>(ReadLe32(stream, at + 12)) << 32);
    }
  }
  return std::nullopt;
}

std::optional<std::uint32_t> FindLongProperty(std::string_view stream, std::size_t headerSize, std::uint16_t id) {
  if (const auto value = FindFixedProperty(stream, headerSize, id, kTypeLong)) {
    return static_cast<std::uint32_t>(*value & 0xFFFFFFFFu);
  }
  return std::nullopt;
}

std::optional<bool> FindBooleanProperty(std::string_view stream, std::size_t headerSize, std::uint16_t id) {
  if (const auto value = FindFixedProperty(stream, headerSize, id, kTypeBoolean)) {
    return (*value & 0xFFu) != 0;
  }
  return std::nullopt;
}

std::optional<std::chrono::sys_seconds> FileTimeToSeconds(std::uint64_t fileTime) {
  using namespace std::chrono;
  // Seconds from 1601-01-01 to 1970-01-01, and to 10000-01-01.
  constexpr std::int64_t kUnixEpoch = 11'644'473'600;
  // This is the year 10000 counted in seconds since 1601, so it compares directly with since1601.
  constexpr std::int64_t kYear10000 = kUnixEpoch + sys_days(year(10000) / January / 1).time_since_epoch() / 1s;
  // There are 10,000,000 ticks per second, and the fraction is dropped. For example,
  // 116444736000000000 gives 11644473600, which is Unix time 0.
  const auto since1601 = static_cast<std::int64_t>(fileTime / 10'000'000);
  if (fileTime == 0 || since1601 >= kYear10000) {
    return std::nullopt;
  }
  return sys_seconds(seconds(since1601 - kUnixEpoch));
}

std::string Windows1252ToUtf8(std::string_view bytes) {
  // 0x80..0x9F; the rest of the upper half is Latin-1.
  static constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                         0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // Reading stops at the first NUL, so the padding after a string is dropped.
    if (b == 0) {
      break;
    }
    // Bytes outside 0x80..0x9F are their own code points. For example, 0x41 becomes "A", and 0xE9
    // becomes U+00E9 in two UTF-8 bytes.
    common::AppendUtf8(out, b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : static_cast<char32_t>(b));
  }
  return out;
}

} // namespace pw::extract::outlook
