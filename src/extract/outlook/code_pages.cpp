// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/outlook/code_pages.h"

#include <memory>

#include <glib.h>

#include "extract/outlook/mapi_properties.h"

namespace pw::extract::outlook {

namespace {

/// The iconv name of a Windows code page: "CP<n>" except for those iconv
/// knows by another name.
std::string IconvName(std::uint32_t codePage) {
  struct Name {
    std::uint32_t codePage;
    const char* name;
  };
  static constexpr Name kNames[] = {
      {20127, "ASCII"},       {20866, "KOI8-R"},      {21866, "KOI8-U"},      {28591, "ISO-8859-1"},
      {28592, "ISO-8859-2"},  {28593, "ISO-8859-3"},  {28594, "ISO-8859-4"},  {28595, "ISO-8859-5"},
      {28596, "ISO-8859-6"},  {28597, "ISO-8859-7"},  {28598, "ISO-8859-8"},  {28599, "ISO-8859-9"},
      {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"}, {50220, "ISO-2022-JP"}, {51932, "EUC-JP"},
      {51949, "EUC-KR"},      {54936, "GB18030"},     {10000, "MACINTOSH"},
  };
  for (const auto& entry : kNames) {
    if (entry.codePage == codePage) {
      return entry.name;
    }
  }
  return "CP" + std::to_string(codePage);
}

struct GFree {
  void operator()(gchar* text) const { g_free(text); }
};

} // namespace

std::uint32_t CodePageOfLocale(std::uint32_t lcid) {
  switch (lcid & 0x3FF) { // the primary language
  case 0x19:
  case 0x22:
  case 0x23:
  case 0x02:
  case 0x2F:
  case 0x3F:
  case 0x40:
  case 0x44:
  case 0x50:
    return 1251; // Russian, Ukrainian, Belarusian, Bulgarian, Macedonian, Kazakh, Kyrgyz, Tatar, Mongolian
  case 0x1A:     // Croatian and Serbian Latin, but Serbian and Bosnian Cyrillic
    return lcid == 0x0C1A || lcid == 0x1C1A || lcid == 0x201A ? 1251 : 1250;
  case 0x05:
  case 0x0E:
  case 0x15:
  case 0x18:
  case 0x1B:
  case 0x1C:
  case 0x24:
    return 1250; // Czech, Hungarian, Polish, Romanian, Slovak, Albanian, Slovenian
  case 0x08:
    return 1253; // Greek
  case 0x1F:
  case 0x2C:
    return 1254; // Turkish, Azeri (Latin)
  case 0x0D:
    return 1255; // Hebrew
  case 0x01:
  case 0x29:
  case 0x20:
    return 1256; // Arabic, Farsi, Urdu
  case 0x25:
  case 0x26:
  case 0x27:
    return 1257; // Estonian, Latvian, Lithuanian
  case 0x2A:
    return 1258; // Vietnamese
  case 0x1E:
    return 874; // Thai
  case 0x11:
    return 932; // Japanese
  case 0x12:
    return 949; // Korean
  case 0x04:    // Chinese: simplified in the PRC and Singapore, else traditional
    return lcid == 0x0804 || lcid == 0x1004 ? 936 : 950;
  default:
    return kDefaultCodePage;
  }
}

std::string CodePageToUtf8(std::string_view bytes, std::uint32_t codePage) {
  bytes = bytes.substr(0, bytes.find('\0'));
  if (codePage == 65001) {
    return g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr) ? std::string(bytes)
                                                                                     : Windows1252ToUtf8(bytes);
  }
  if (codePage != kDefaultCodePage) {
    gsize written = 0;
    std::unique_ptr<gchar, GFree> converted(g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8",
                                                      IconvName(codePage).c_str(), nullptr, &written, nullptr));
    if (converted) {
      return std::string(converted.get(), written);
    }
  }
  return Windows1252ToUtf8(bytes);
}

} // namespace pw::extract::outlook
