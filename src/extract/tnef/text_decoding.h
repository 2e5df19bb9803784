// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pw::extract::tnef {

/// UTF-8 text of 8-bit `bytes` up to the first NUL, read in Windows code
/// page `codePage` (the stream's attOemCodepage; 0 when it has none).
/// Windows-1252 is read by a table of our own, 28591 as Latin-1, 65001 as
/// UTF-8; other code pages through iconv. Where iconv does not know the
/// code page or the bytes do not fit it, the bytes are read as Windows-1252.
/// The result is always valid UTF-8.
std::string EightBitToUtf8(std::string_view bytes, std::uint32_t codePage);

/// Whether `text` is valid UTF-8 (no overlong form, surrogate or code point
/// above U+10FFFF).
bool IsValidUtf8(std::string_view text);

} // namespace pw::extract::tnef
