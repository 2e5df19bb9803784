// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pw::common {

/// The characters (code points) of UTF-8 `text`, or nothing when the text is
/// not valid UTF-8 (a stray continuation byte, a cut sequence, an overlong
/// form, a surrogate or a code point above U+10FFFF).
std::optional<std::u32string> DecodeUtf8(std::string_view text);

/// The length in bytes of the longest start of `text` that is valid UTF-8
/// (as DecodeUtf8 judges it): the whole size when all of it is.
std::size_t ValidUtf8Length(std::string_view text);

/// The number of characters of `text`: every byte that does not continue a
/// UTF-8 sequence counts one, so invalid bytes count one each.
std::size_t CountCharacters(std::string_view text);

/// UTF-8 text holding one character per byte of `bytes`, each byte taken as
/// the code point of the same value (Latin-1). Every byte string survives the
/// trip through UTF-8 text and back with Utf8ToLatin1.
std::string Latin1ToUtf8(std::string_view bytes);

/// The bytes of UTF-8 `text` whose characters are all below U+0100, one byte
/// per character; nothing when the text is not valid UTF-8 or holds a higher
/// character.
std::optional<std::string> Utf8ToLatin1(std::string_view text);

/// U+FFFD, which stands for what cannot be read as a character.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

/// Appends code point `cp` (at most U+10FFFF) to `out` as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

/// UTF-16LE `bytes` as UTF-8, up to the first NUL character: a surrogate
/// that is not half of a pair, and an odd last byte, become U+FFFD.
std::string Utf16LeToUtf8(std::string_view bytes);

} // namespace pw::common
