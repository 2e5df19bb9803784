// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Pieces of message text made at test time.

#include <cstddef>
#include <string>
#include <string_view>

namespace pw::test {

/// `size` bytes of fixed pseudo-random content, the same for the same seed.
std::string RandomBytes(std::size_t size, unsigned seed);

/// `bytes` in Base64, padded, in lines of `width` characters (the last one
/// shorter) each ended by `lineBreak`, the last one too. Nothing for no bytes.
std::string Base64Lines(std::string_view bytes, const std::string& lineBreak = "\r\n", std::size_t width = 76);

/// `bytes` uuencoded in lines of 45 bytes each ended by `lineBreak`, from
/// the "begin 644 <name>" line to the "`" line before "end"; the "end" line
/// itself is left to the caller.
std::string UuencodeLines(std::string_view bytes, const std::string& name, const std::string& lineBreak = "\r\n");

} // namespace pw::test
