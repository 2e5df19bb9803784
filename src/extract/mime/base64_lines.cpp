// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mime/base64_lines.h"

#include <array>

#include "extract/decode/base64_simd.h"

namespace pw::extract::mime {

namespace {

// Builds the table at compile time; each step of the letter loop marks both cases, so 'A'..'Z'
// also covers 'a'..'z'.
constexpr std::array<bool, 256> MakeBodyBytes() {
  std::array<bool, 256> allowed{};
  for (std::size_t c = 'A'; c <= 'Z'; ++c) {
    allowed[c] = true;
    allowed[c + ('a' - 'A')] = true;
  }
  for (std::size_t c = '0'; c <= '9'; ++c) {
    allowed[c] = true;
  }
  for (const unsigned char c : {'+', '/', '=', '\r', '\n'}) {
    allowed[c] = true;
  }
  return allowed;
}
constexpr auto kBodyBytes = MakeBodyBytes();

// A CR or LF is allowed inside a line but stray where it begins one, since that line is empty.
bool IsStray(const char* at, bool startsLine) {
  const auto c = static_cast<unsigned char>(*at);
  return !kBodyBytes[c] || (startsLine && (c == '\r' || c == '\n'));
}

} // namespace

const char* FirstStrayByte(const char* begin, const char* end) {
  if (begin == end) {
    return end;
  }
  if (IsStray(begin, true)) {
    return begin;
  }
  const char* p = begin + 1;
#ifdef PW_AVX2_KERNELS
  if (decode::HasAvx2()) {
    // Skips a run of body bytes; the loop below checks the rest from wherever it stops.
    p = decode::SkipBodyBytesAvx2(p, end, *begin == '\n');
  }
#endif
  for (; p != end; ++p) {
    // `p` starts at begin + 1, so p[-1] is in range; in "QQ\n\n" the second LF is returned.
    if (IsStray(p, p[-1] == '\n')) {
      return p;
    }
  }
  return end;
}

} // namespace pw::extract::mime
