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
/// Bytes of `x` in [low, high], unsigned.
__attribute__((target("avx2"))) inline __m256i InRange(__m256i x, __m256i low, __m256i high) {
  return _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_max_epu8(x, low), x), _mm256_cmpeq_epi8(_mm256_min_epu8(x, high), x));
}

/// Checks 32 bytes at a time from `p` (which must not be the first byte of
/// the text: the byte before it is read) while 32 remain. Returns where it
/// stopped: at a stray byte, or where fewer than 32 remain.
__attribute__((target("avx2"))) const char* SkipBodyBytesAvx2(const char* p, const char* end) {
  const __m256i caseBit = _mm256_set1_epi8(0x20);
  const __m256i lowA = _mm256_set1_epi8('a');
  const __m256i lowZ = _mm256_set1_epi8('z');
  const __m256i zero = _mm256_set1_epi8('0');
  const __m256i nine = _mm256_set1_epi8('9');
  const __m256i plus = _mm256_set1_epi8('+');
  const __m256i slash = _mm256_set1_epi8('/');
  const __m256i equals = _mm256_set1_epi8('=');
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  for (; end - p >= 32; p += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 1));
    const __m256i lineBreak = _mm256_or_si256(_mm256_cmpeq_epi8(bytes, cr), _mm256_cmpeq_epi8(bytes, lf));
    const __m256i symbol = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(bytes, plus), _mm256_cmpeq_epi8(bytes, slash)),
                                           _mm256_cmpeq_epi8(bytes, equals));
    const __m256i letterOrDigit =
        _mm256_or_si256(InRange(_mm256_or_si256(bytes, caseBit), lowA, lowZ), InRange(bytes, zero, nine));
    const __m256i allowed = _mm256_or_si256(_mm256_or_si256(letterOrDigit, symbol), lineBreak);
    const __m256i emptyLine = _mm256_and_si256(_mm256_cmpeq_epi8(before, lf), lineBreak);
    const auto stray = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_andnot_si256(emptyLine, allowed)));
    if (stray != 0) {
      return p + std::countr_zero(stray);
    }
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
    p = SkipBodyBytesAvx2(p, end);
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
