// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/decode/base64_simd.h"

#ifdef PW_AVX2_KERNELS

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

namespace pw::extract::decode {

namespace {

/// The high nibble of each of 32 bytes.
__attribute__((target("avx2"))) inline __m256i HighNibbles(__m256i bytes) {
  return _mm256_and_si256(_mm256_srli_epi32(bytes, 4), _mm256_set1_epi8(0x0F));
}

/// Non-zero bytes for the bytes outside a set: a byte is outside when the
/// entries for its low nibble in `lowTable` and for its high nibble
/// (`high`) in `highTable` share a bit. Both tables hold 16 entries,
/// repeated in both lanes.
__attribute__((target("avx2"))) inline __m256i OutsideSet(__m256i bytes, __m256i high, __m256i lowTable,
                                                          __m256i highTable) {
  const __m256i low = _mm256_and_si256(bytes, _mm256_set1_epi8(0x0F));
  return _mm256_and_si256(_mm256_shuffle_epi8(lowTable, low), _mm256_shuffle_epi8(highTable, high));
}

/// Non-zero bytes for the characters outside the Base64 alphabet ("="
/// included).
__attribute__((target("avx2"))) inline __m256i OutsideAlphabet(__m256i chars, __m256i high) {
  const __m256i lowTable =
      _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A,
                       0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const __m256i highTable =
      _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,
                       0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  return OutsideSet(chars, high, lowTable, highTable);
}

/// For each 8-bit mask, the shuffle that packs the bytes whose bits are
/// set to the front, in order.
constexpr std::array<std::uint64_t, 256> MakePackShuffles() {
  std::array<std::uint64_t, 256> shuffles{};
  for (std::size_t mask = 0; mask < 256; ++mask) {
    std::uint64_t shuffle = ~std::uint64_t{0}; // 0xFF: a zero byte
    int at = 0;
    for (int bit = 0; bit < 8; ++bit) {
      if (mask & (1u << bit)) {
        shuffle &= ~(std::uint64_t{0xFF} << (8 * at));
        shuffle |= std::uint64_t(bit) << (8 * at);
        ++at;
      }
    }
    shuffles[mask] = shuffle;
  }
  return shuffles;
}
constexpr auto kPackShuffles = MakePackShuffles();

} // namespace

// A character's value is the character plus an offset chosen by its high
// nibble ("/" shares its nibble with "+" and gets its own offset).
__attribute__((target("avx2"))) void DecodeBlocksAvx2(const unsigned char*& p, const unsigned char* stopAt,
                                                      unsigned char*& o, const unsigned char* limit) {
  const __m256i offsets = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4, -65,
                                           -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i slash = _mm256_set1_epi8(0x2F);
  // Joins four 6-bit values into 24 bits per 32-bit lane, then picks the
  // three bytes of each lane, most significant first.
  const __m256i pairWeights = _mm256_set1_epi32(0x01400140);
  const __m256i quadWeights = _mm256_set1_epi32(0x00011000);
  const __m256i byteOrder = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4,
                                             10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i laneOrder = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);

  while (stopAt - p >= 32 && limit - o >= 32) {
    const __m256i chars = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = HighNibbles(chars);
    const __m256i outside = OutsideAlphabet(chars, high);
    if (!_mm256_testz_si256(outside, outside)) {
      break; // a character outside the alphabet somewhere in these 32
    }
    const __m256i isSlash = _mm256_cmpeq_epi8(chars, slash);
    const __m256i values = _mm256_add_epi8(chars, _mm256_shuffle_epi8(offsets, _mm256_add_epi8(isSlash, high)));
    const __m256i pairs = _mm256_maddubs_epi16(values, pairWeights);
    const __m256i quads = _mm256_madd_epi16(pairs, quadWeights);
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(quads, byteOrder), laneOrder);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), bytes);
    p += 32;
    o += 24;
  }
}

__attribute__((target("avx2"))) unsigned char* KeepReadBytesAvx2(const unsigned char*& from, const unsigned char* end,
                                                                 unsigned char* out) {
  // A local cursor: `out` may alias anything, so stores through it would
  // make the compiler reload `from` on every step.
  const unsigned char* p = from;
  const __m256i equals = _mm256_set1_epi8('=');
  for (; end - p >= 32; p += 32) {
    const __m256i chars = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i outside = OutsideAlphabet(chars, HighNibbles(chars));
    const __m256i read =
        _mm256_or_si256(_mm256_cmpeq_epi8(outside, _mm256_setzero_si256()), _mm256_cmpeq_epi8(chars, equals));
    const auto keep = static_cast<std::uint32_t>(_mm256_movemask_epi8(read));
    if (keep == 0xFFFFFFFFu) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), chars);
      out += 32;
      continue;
    }
    for (int eighth = 0; eighth < 4; ++eighth) {
      const unsigned mask = (keep >> (8 * eighth)) & 0xFF;
      std::uint64_t bytes;
      std::memcpy(&bytes, p + 8 * eighth, 8);
      const __m128i packed = _mm_shuffle_epi8(_mm_cvtsi64_si128(static_cast<long long>(bytes)),
                                              _mm_cvtsi64_si128(static_cast<long long>(kPackShuffles[mask])));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
      out += std::popcount(mask);
    }
  }
  from = p;
  return out;
}

// The set of body bytes: one table bit per group of high nibbles (0; 2; 3;
// 4 and 6; 5 and 7; all others), set for the low nibbles that group does
// not allow. An empty line shows as a line break right after a line feed.
__attribute__((target("avx2"))) const char* SkipBodyBytesAvx2(const char* p, const char* end, bool afterLineFeed) {
  const __m256i lowTable =
      _mm256_setr_epi8(0x2B, 0x23, 0x23, 0x23, 0x23, 0x23, 0x23, 0x23, 0x23, 0x23, 0x26, 0x35, 0x37, 0x32, 0x37, 0x35,
                       0x2B, 0x23, 0x23, 0x23, 0x23, 0x23, 0x23, 0x23, 0x23, 0x23, 0x26, 0x35, 0x37, 0x32, 0x37, 0x35);
  const __m256i highTable =
      _mm256_setr_epi8(0x01, 0x20, 0x02, 0x04, 0x08, 0x10, 0x08, 0x10, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
                       0x01, 0x20, 0x02, 0x04, 0x08, 0x10, 0x08, 0x10, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20);
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  std::uint32_t carry = afterLineFeed ? 1 : 0;
  for (; end - p >= 32; p += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i shared = OutsideSet(bytes, HighNibbles(bytes), lowTable, highTable);
    const auto outside =
        ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(shared, _mm256_setzero_si256())));
    const __m256i isLf = _mm256_cmpeq_epi8(bytes, lf);
    const auto lineFeeds = static_cast<std::uint32_t>(_mm256_movemask_epi8(isLf));
    const auto breaks =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(isLf, _mm256_cmpeq_epi8(bytes, cr))));
    const std::uint32_t emptyLines = ((lineFeeds << 1) | carry) & breaks;
    if ((outside | emptyLines) != 0) {
      return p + std::countr_zero(outside | emptyLines);
    }
    carry = lineFeeds >> 31;
  }
  return p;
}

} // namespace pw::extract::decode

#endif
