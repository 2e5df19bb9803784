// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/tnef/text_decoding.h"

#include "common/utf8.h"

#include <iconv.h>

#include <memory>
#include <type_traits>

namespace pw::extract::tnef {
namespace {

/// Windows-1252 at 0x80..0x9F; the five bytes it leaves undefined keep the
/// control character of the same value, so no byte is lost.
constexpr char32_t kWindows1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string Windows1252ToUtf8(std::string_view bytes, bool latin1) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    const bool inTable = !latin1 && b >= 0x80 && b < 0xA0;
    common::AppendUtf8(out, inTable ? kWindows1252High[b - 0x80] : char32_t{b});
  }
  return out;
}

bool IsAscii(std::string_view bytes) {
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      return false;
    }
  }
  return true;
}

struct IconvCloser {
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

/// `bytes` converted by iconv from code page `codePage`; empty when iconv
/// does not know it or the bytes are not text of it.
std::string IconvToUtf8(std::string_view bytes, std::uint32_t codePage, bool& ok) {
  ok = false;
  const std::string from = "CP" + std::to_string(codePage);
  const iconv_t opened = iconv_open("UTF-8", from.c_str());
  if (opened == reinterpret_cast<iconv_t>(-1)) {
    return {};
  }
  const IconvHandle cd(opened);
  // Every code page iconv knows needs at most 4 bytes of UTF-8 per byte.
  std::string out(bytes.size() * 4 + 8, '\0');
  std::string input(bytes);
  char* in = input.data();
  std::size_t inLeft = input.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  if (iconv(cd.get(), &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
      iconv(cd.get(), nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
    return {};
  }
  out.resize(out.size() - outLeft);
  ok = IsValidUtf8(out);
  return out;
}

} // namespace

std::string EightBitToUtf8(std::string_view bytes, std::uint32_t codePage) {
  bytes = bytes.substr(0, bytes.find('\0'));
  if (IsAscii(bytes)) {
    return std::string(bytes);
  }
  switch (codePage) {
  case 0:
  case 1252:
  case 20127: // US-ASCII: the stream says so but holds more; 1252 is its usual superset
    return Windows1252ToUtf8(bytes, false);
  case 28591:
    return Windows1252ToUtf8(bytes, true);
  case 65001:
    return IsValidUtf8(bytes) ? std::string(bytes) : Windows1252ToUtf8(bytes, false);
  default:
    break;
  }
  bool ok = false;
  std::string converted = IconvToUtf8(bytes, codePage, ok);
  return ok ? converted : Windows1252ToUtf8(bytes, false);
}

bool IsValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    char32_t cp = 0;
    char32_t least = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    if ((lead & 0xE0) == 0xC0) {
      extra = 1, cp = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, cp = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, cp = lead & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (extra >= text.size() - i) {
      return false;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        return false;
      }
      cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

} // namespace pw::extract::tnef
