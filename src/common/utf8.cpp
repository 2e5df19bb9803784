// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/utf8.h"

#include <utility>

namespace pw::common {

namespace {

/// The character that starts at `text[i]` and the bytes it takes, or nothing
/// when no valid UTF-8 sequence starts there.
std::optional<std::pair<char32_t, std::size_t>> DecodeOne(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t extra = 0;
  char32_t cp = 0;
  char32_t least = 0;
  // One byte below 0x80 is ASCII. Otherwise the lead's high bits give the count of continuation
  // bytes and its low bits the first payload, and least is the smallest code point that needs that
  // length.
  if (lead < 0x80) {
    cp = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  // The last continuation byte sits at i + extra, which must be below the size.
  if (i + extra >= text.size()) { // the sequence is cut off
    return std::nullopt;
  }
  for (std::size_t k = 1; k <= extra; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) {
      return std::nullopt;
    }
    // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    cp = (cp << 6) | (next & 0x3F);
  }
  // A value below least is an overlong form: C0 80 decodes to 0, which is below 0x80. Surrogates
  // and values above U+10FFFF are not characters.
  if ((extra > 0 && cp < least) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return std::nullopt;
  }
  return std::pair{cp, extra + 1};
}

} // namespace

std::optional<std::u32string> DecodeUtf8(std::string_view text) {
  std::u32string out;
  // There is at most one code point per byte, so this reservation is never outgrown.
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto one = DecodeOne(text, i);
    // One bad sequence anywhere fails the whole text; nothing is replaced here.
    if (!one) {
      return std::nullopt;
    }
    out += one->first;
    i += one->second;
  }
  return out;
}

std::size_t ValidUtf8Length(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto one = DecodeOne(text, i);
    if (!one) {
      break;
    }
    i += one->second;
  }
  // Stops before the first invalid sequence: "ab" followed by a lone 0xC3 gives 2.
  return i;
}

std::size_t CountCharacters(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) {
    // Bytes of the form 10xxxxxx continue a sequence; every other byte begins a character.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++count;
    }
  }
  return count;
}

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else {
      // A byte at or above 0x80 always takes two bytes: 0xE9 gives 0xC3 0xA9.
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

std::optional<std::string> Utf8ToLatin1(std::string_view text) {
  const auto decoded = DecodeUtf8(text);
  if (!decoded) {
    return std::nullopt;
  }
  std::string out;
  out.reserve(decoded->size());
  for (char32_t cp : *decoded) {
    if (cp > 0xFF) {
      return std::nullopt;
    }
    out += static_cast<char>(cp);
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Utf16LeToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // An odd last byte belongs to no unit and is handled after the loop.
  const std::size_t units = bytes.size() / 2;
  const auto unit = [&](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                 (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  };
  std::size_t i = 0;
  for (; i < units; ++i) {
    const char32_t u = unit(i);
    // A NUL ends the text at once, so an odd trailing byte after it adds no U+FFFD.
    if (u == 0) {
      return out;
    }
    // A high surrogate followed by a low one makes one code point: D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600.
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000) {
      AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u < 0xE000) {
      AppendUtf8(out, kReplacementCharacter);
    } else {
      AppendUtf8(out, u);
    }
  }
  if (bytes.size() % 2 != 0) {
    AppendUtf8(out, kReplacementCharacter);
  }
  return out;
}

} // namespace pw::common
