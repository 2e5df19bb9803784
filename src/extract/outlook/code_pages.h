// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// 8-bit strings (PT_STRING8) in the code page of their message: the one it
// names (PR_MESSAGE_CODEPAGE), else the Windows code page of its locale
// (PR_MESSAGE_LOCALE_ID), else the code page of its body (PR_INTERNET_CPID).

#include <cstdint>
#include <string>
#include <string_view>

namespace pw::extract::outlook {

/// The code page of 8-bit strings when a message names none.
constexpr std::uint32_t kDefaultCodePage = 1252;

/// The Windows (ANSI) code page of Windows locale `lcid`: 1251 for Russian,
/// 950 for Chinese (Taiwan), 1252 for a Western or unknown locale.
std::uint32_t CodePageOfLocale(std::uint32_t lcid);

/// UTF-8 of `bytes` (up to the first NUL byte) read in Windows code page
/// `codePage`, through iconv. Windows-1252 is read when the code page is
/// 1252, unknown to iconv, or the bytes are not valid in it (UTF-8 in a
/// message that says 65001 but stores its strings in 1252 after all).
std::string CodePageToUtf8(std::string_view bytes, std::uint32_t codePage);

} // namespace pw::extract::outlook
