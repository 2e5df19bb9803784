// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <iconv.h>

// Conversion of text in a named charset to UTF-8, and of header bytes that
// name no charset.

namespace pw::extract::decode {

/// An iconv conversion descriptor, closed when the object goes.
class IconvHandle {
public:
  /// Opens a conversion from `from` to `to` (iconv's own charset names);
  /// check `valid()`: an unknown charset gives an invalid handle.
  IconvHandle(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
  ~IconvHandle() {
    if (valid()) {
      iconv_close(m_cd);
    }
  }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;

  bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return m_cd; }

private:
  iconv_t m_cd;
};

/// Converts `bytes` from `iconvCharset` (a name iconv knows) to UTF-8.
/// Nothing when the charset is unknown. A byte the charset has no character
/// for gives nothing too, or with `lossy` U+FFFD in its place.
std::optional<std::string> ConvertWithIconv(std::string_view bytes, const char* iconvCharset, bool lossy);

/// Header bytes without a declared charset, as UTF-8: kept when they are
/// valid UTF-8 (a last character cut short becomes U+FFFD), otherwise read
/// as windows-1252, and where that has no character as ISO-8859-1.
std::string Raw8BitToUtf8(std::string_view bytes);

} // namespace pw::extract::decode
