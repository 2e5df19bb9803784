// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whole groups of four Base64 characters to three bytes, by table and by
// AVX2 blocks where the processor has them: the fast path that the strict
// decoder (base64_strict) and the lenient one (base64_lenient) share.
// Private to extract/decode.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "extract/decode/base64_simd.h"
#include "extract/decode/cpu_features.h"

namespace pw::extract::decode {

inline constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace detail {

constexpr std::array<std::int8_t, 256> MakeBase64Values() {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (std::size_t i = 0; i < kBase64Alphabet.size(); ++i) {
    values[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<std::int8_t>(i);
  }
  return values;
}

/// Marks a character outside the alphabet in the group tables below.
inline constexpr std::uint32_t kBadGroup = 0xFF000000u;

/// One table per place in a group: the character's value already moved to
/// where its bits land in the three output bytes, laid out as a
/// little-endian word (first byte lowest). OR-ing the four entries gives the
/// group's bytes, or a word with kBadGroup bits when any character is bad.
constexpr std::array<std::uint32_t, 256> MakeGroupTable(int place) {
  constexpr auto values = MakeBase64Values();
  std::array<std::uint32_t, 256> table{};
  for (std::size_t c = 0; c < 256; ++c) {
    const int v = values[c];
    if (v < 0) {
      table[c] = kBadGroup;
      continue;
    }
    const auto u = static_cast<std::uint32_t>(v);
    switch (place) {
    case 0:
      table[c] = u << 2;
      break;
    case 1:
      table[c] = (u >> 4) | ((u & 0x0F) << 12);
      break;
    case 2:
      table[c] = ((u >> 2) << 8) | ((u & 0x03) << 22);
      break;
    default:
      table[c] = u << 16;
      break;
    }
  }
  return table;
}
inline constexpr auto kPlace0 = MakeGroupTable(0);
inline constexpr auto kPlace1 = MakeGroupTable(1);
inline constexpr auto kPlace2 = MakeGroupTable(2);
inline constexpr auto kPlace3 = MakeGroupTable(3);

} // namespace detail

/// Value of each byte in the alphabet, -1 for anything else ("=" included).
inline constexpr auto kBase64Values = detail::MakeBase64Values();

/// The three bytes of the group at `g` as a little-endian word; IsBadGroup
/// when one of its four characters is outside the alphabet.
inline std::uint32_t GroupWord(const unsigned char* g) {
  return detail::kPlace0[g[0]] | detail::kPlace1[g[1]] | detail::kPlace2[g[2]] | detail::kPlace3[g[3]];
}

inline bool IsBadGroup(std::uint32_t word) { return (word & detail::kBadGroup) != 0; }

/// Stores the three bytes of `word`; writes one byte more, so `out` needs
/// one byte of room past them.
inline void StoreGroup(unsigned char* out, std::uint32_t word) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &word, 4);
  } else {
    out[0] = static_cast<unsigned char>(word);
    out[1] = static_cast<unsigned char>(word >> 8);
    out[2] = static_cast<unsigned char>(word >> 16);
  }
}

/// Decodes whole groups of alphabet characters from `p` on, while at least
/// four characters remain before `stopAt` and `o` has room before `limit`
/// (group stores write one byte past their three). Stops at a group that is
/// not plain, leaving `p` on it and `o` after the bytes made.
inline void DecodeWholeGroups(const unsigned char*& p, const unsigned char* stopAt, unsigned char*& o,
                              const unsigned char* limit) {
#ifdef PW_AVX2_KERNELS
  if (HasAvx2()) {
    DecodeBlocksAvx2(p, stopAt, o, limit);
  }
#endif
  while (stopAt - p >= 8 && limit - o >= 6) {
    const std::uint32_t first = GroupWord(p);
    const std::uint32_t second = GroupWord(p + 4);
    if (IsBadGroup(first | second)) {
      break;
    }
    StoreGroup(o, first);
    StoreGroup(o + 3, second);
    o += 6;
    p += 8;
  }
  while (stopAt - p >= 4 && limit - o >= 3) {
    const std::uint32_t word = GroupWord(p);
    if (IsBadGroup(word)) {
      break;
    }
    StoreGroup(o, word);
    o += 3;
    p += 4;
  }
}

} // namespace pw::extract::decode
