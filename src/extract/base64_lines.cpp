#include "extract/base64_lines.h"

#include <array>
#include <bit>
#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define PW_LINES_AVX2 1
#endif

namespace pw::extract {

namespace {

constexpr std::array<bool, 256> MakeBodyBytes() {
  std::array<bool, 256> allowed{};
  for (int c = 'A'; c <= 'Z'; ++c) {
    allowed[static_cast<std::size_t>(c)] = true;
    allowed[static_cast<std::size_t>(c + ('a' - 'A'))] = true;
  }
  for (int c = '0'; c <= '9'; ++c) {
    allowed[static_cast<std::size_t>(c)] = true;
  }
  for (const unsigned char c : {'+', '/', '=', '\r', '\n'}) {
    allowed[c] = true;
  }
  return allowed;
}
constexpr auto kBodyBytes = MakeBodyBytes();

bool IsStray(const char* at, bool startsLine) {
  const auto c = static_cast<unsigned char>(*at);
  return !kBodyBytes[c] || (startsLine && (c == '\r' || c == '\n'));
}

#ifdef PW_LINES_AVX2
/// Checks 32 bytes at a time from `p` while 32 remain; `afterLineFeed`
/// tells whether the byte before `p` is a line feed. Returns where it
/// stopped: at a stray byte, or where fewer than 32 remain. A byte is
/// outside the set when the table entries for its low and its high nibble
/// share a bit: one bit per group of high nibbles (0; 2; 3; 4 and 6; 5 and
/// 7; all others), set for the low nibbles that group does not allow.
__attribute__((target("avx2"))) const char* SkipBodyBytesAvx2(const char* p, const char* end, bool afterLineFeed) {
  const __m256i lowTable = _mm256_setr_epi8(0x2B, 0x23, 0x23, 0x23, 0x23, 0x23, 0x23, 0x23, 0x23, 0x23, 0x26, 0x35,
                                            0x37, 0x32, 0x37, 0x35, 0x2B, 0x23, 0x23, 0x23, 0x23, 0x23, 0x23, 0x23,
                                            0x23, 0x23, 0x26, 0x35, 0x37, 0x32, 0x37, 0x35);
  const __m256i highTable = _mm256_setr_epi8(0x01, 0x20, 0x02, 0x04, 0x08, 0x10, 0x08, 0x10, 0x20, 0x20, 0x20, 0x20,
                                             0x20, 0x20, 0x20, 0x20, 0x01, 0x20, 0x02, 0x04, 0x08, 0x10, 0x08, 0x10,
                                             0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  std::uint32_t carry = afterLineFeed ? 1 : 0;
  for (; end - p >= 32; p += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_and_si256(_mm256_srli_epi32(bytes, 4), nibble);
    const __m256i shared = _mm256_and_si256(_mm256_shuffle_epi8(lowTable, _mm256_and_si256(bytes, nibble)),
                                            _mm256_shuffle_epi8(highTable, high));
    const auto outside = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(shared, _mm256_setzero_si256())));
    const __m256i isLf = _mm256_cmpeq_epi8(bytes, lf);
    const auto lineFeeds = static_cast<std::uint32_t>(_mm256_movemask_epi8(isLf));
    const auto breaks = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(isLf, _mm256_cmpeq_epi8(bytes, cr))));
    const std::uint32_t emptyLines = ((lineFeeds << 1) | carry) & breaks;
    if ((outside | emptyLines) != 0) {
      return p + std::countr_zero(outside | emptyLines);
    }
    carry = lineFeeds >> 31;
  }
  return p;
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");
#endif

} // namespace

const char* FirstStrayByte(const char* begin, const char* end) {
  if (begin == end) {
    return end;
  }
  if (IsStray(begin, true)) {
    return begin;
  }
  const char* p = begin + 1;
#ifdef PW_LINES_AVX2
  if (kHasAvx2) {
    p = SkipBodyBytesAvx2(p, end, *begin == '\n');
  }
#endif
  for (; p != end; ++p) {
    if (IsStray(p, p[-1] == '\n')) {
      return p;
    }
  }
  return end;
}

} // namespace pw::extract
