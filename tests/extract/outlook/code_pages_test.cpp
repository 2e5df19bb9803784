// SPDX-License-Identifier: GPL-3.0-or-later
// 8-bit strings in the code page of their message.
#include "extract/outlook/code_pages.h"

#include <gtest/gtest.h>

namespace pw::extract::outlook {
namespace {

// Each case names a code page and the expected UTF-8. 65001 falls back to windows-1252 when the
// bytes are not valid UTF-8. Bytes invalid in their code page (here 932) make the whole string
// read as windows-1252. An unknown code page such as 4711 is read as windows-1252 too. A NUL byte
// ends the string even when more bytes follow.
TEST(CodePagesTest, ReadsBytesInTheCodePageOrFallsBackToWindows1252) {
  struct Case {
    const char* what;
    std::string bytes;
    std::uint32_t codePage;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"cyrillic", "\xE0\xE2\xF2\xEE", 1251, "\u0430\u0432\u0442\u043E"},
      {"big5", "\xAE\xE6\xA6\xA1", 950, "\u683C\u5F0F"},
      {"koi8-r by its own name", "\xC1\xD7", 20866, "\u0430\u0432"},
      {"utf-8", "gr\xC3\xBC\xC3\x9F", 65001, "gr\u00FC\u00DF"},
      {"not utf-8 after all", "\xF6\xE4\xFC", 65001, "\u00F6\u00E4\u00FC"},
      {"invalid in the code page", "\xFF\xFF", 932, "\u00FF\u00FF"},
      {"unknown code page", "\x80", 4711, "\u20AC"},
      {"stops at the NUL", std::string("ab\0\xE0", 4), 1251, "ab"},
  };
  for (const auto& c : cases) {
    // Labels any failure below with the case's name, so one failing case does not hide which it
    // was.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CodePageToUtf8(c.bytes, c.codePage), c.expected);
  }
}

// Each pair is a Windows locale id and the code page expected for it. Locale 0 gives windows-1252.
TEST(CodePagesTest, LocaleGivesItsWindowsCodePage) {
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> cases = {
      {0x0419, 1251}, {0x0407, 1252}, {0x0409, 1252}, {0x0404, 950},  {0x0804, 936},  {0x0411, 932},
      {0x0415, 1250}, {0x041A, 1250}, {0x0C1A, 1251}, {0x0408, 1253}, {0x041F, 1254}, {0x0000, 1252},
  };
  for (const auto& [lcid, codePage] : cases) {
    SCOPED_TRACE(lcid);
    EXPECT_EQ(CodePageOfLocale(lcid), codePage);
  }
}

} // namespace
} // namespace pw::extract::outlook
