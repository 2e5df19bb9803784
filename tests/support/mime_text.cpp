// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/mime_text.h"

#include <algorithm>
#include <cstdint>
#include <random>

namespace pw::test {

// Each byte is the low eight bits of one 32-bit draw from a Mersenne Twister seeded with `seed`,
// so a seed always gives the same bytes on any platform.
std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (auto& b : bytes) {
    b = static_cast<char>(random());
  }
  return bytes;
}

namespace {

/// Up to three bytes from `at` as one 24-bit group (missing bytes zero).
std::uint32_t Group(std::string_view bytes, std::size_t at) {
  std::uint32_t group = 0;
  for (std::size_t k = 0; k < 3; ++k) {
    // Bytes go in high byte first, so "Ma" at 0 gives 0x4D6100: the third byte, past the end,
    // reads as zero.
    group = (group << 8) | (at + k < bytes.size() ? static_cast<unsigned char>(bytes[at + k]) : 0u);
  }
  return group;
}

} // namespace

std::string Base64Lines(std::string_view bytes, const std::string& lineBreak, std::size_t width) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string flat;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t group = Group(bytes, i);
    const std::size_t have = std::min<std::size_t>(3, bytes.size() - i);
    for (std::size_t k = 0; k < 4; ++k) {
      // n real bytes fill n+1 sextets: two bytes (16 bits) take characters k=0..2 from the
      // alphabet and k=3 becomes '=', and one byte gives two characters and "==".
      flat += k <= have ? kAlphabet[(group >> (18 - 6 * k)) & 63] : '=';
    }
  }
  std::string text;
  // `append` clamps the last slice to what is left, and no bytes leave `flat` empty, so nothing is
  // written at all.
  for (std::size_t i = 0; i < flat.size(); i += width) {
    text.append(flat, i, width).append(lineBreak);
  }
  return text;
}

std::string UuencodeLines(std::string_view bytes, const std::string& name, const std::string& lineBreak) {
  // Zero becomes '`' rather than a space, so no line ends in blanks that could be trimmed.
  const auto character = [](std::uint32_t value) { return value == 0 ? '`' : static_cast<char>(0x20 + value); };
  std::string text = "begin 644 " + name + lineBreak;
  for (std::size_t line = 0; line < bytes.size(); line += 45) {
    // The length character counts real bytes: a full line of 45 gives 0x20+45, 'M'.
    const std::size_t count = std::min<std::size_t>(45, bytes.size() - line);
    text += character(static_cast<std::uint32_t>(count));
    for (std::size_t i = line; i < line + count; i += 3) {
      // Cutting at this line's end makes a final short group read zeros past it; the group still
      // writes all four characters.
      const std::uint32_t group = Group(bytes.substr(0, line + count), i);
      for (int k = 0; k < 4; ++k) {
        text += character((group >> (18 - 6 * k)) & 63);
      }
    }
    text += lineBreak;
  }
  // The "`" line encodes a length of zero, which ends the data.
  return text + "`" + lineBreak;
}

} // namespace pw::test
