// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The AVX2 kernels of the Base64 decoders and of the Base64 line
// classifier. Call them only when HasAvx2() (cpu_features.h); each leaves
// the last bytes, fewer than a block, to the scalar loop of its caller.
// Private to extract/decode.

#include "extract/decode/cpu_features.h"

#ifdef PW_AVX2_KERNELS

namespace pw::extract::decode {

/// Decodes 32 characters at a time while they are all in the alphabet, at
/// least 32 remain before `stopAt` and `o` has room for a 32-byte store
/// (24 bytes are kept). Leaves `p` on the first character not decoded and
/// `o` after the bytes made.
__attribute__((target("avx2"))) void DecodeBlocksAvx2(const unsigned char*& p, const unsigned char* stopAt,
                                                      unsigned char*& o, const unsigned char* limit);

/// Copies the characters of [from, end) that the lenient decoder reads (the
/// alphabet and "=") to `out`, dropping line breaks and every other byte it
/// would skip, 32 at a time while 32 remain. `out` needs room for the bytes
/// read plus 8. Leaves `from` on the first byte not read (fewer than 32
/// before `end`) and returns the end of what it wrote.
__attribute__((target("avx2"))) unsigned char* KeepReadBytesAvx2(const unsigned char*& from, const unsigned char* end,
                                                                 unsigned char* out);

/// Checks 32 bytes at a time from `p` while 32 remain, for bytes that may
/// not stand in a line of Base64 body text (see FirstStrayByte);
/// `afterLineFeed` tells whether the byte before `p` is a line feed.
/// Returns where it stopped: at a stray byte, or where fewer than 32 remain.
__attribute__((target("avx2"))) const char* SkipBodyBytesAvx2(const char* p, const char* end, bool afterLineFeed);

} // namespace pw::extract::decode

#endif
