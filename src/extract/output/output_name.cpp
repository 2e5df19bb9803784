// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/output/output_name.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "extract/decode/charset.h"

namespace pw::extract::output {

namespace {

/// The longest extension kept when a name is shortened, dot included.
constexpr std::size_t kLongestKeptExtension = 32;

/// Characters no file name may hold on Linux or on the Windows file
/// systems (NTFS, exFAT, FAT), whichever platform writes them.
bool IsRefused(unsigned char c) {
  constexpr std::string_view kRefused = "/\\:*?\"<>|";
  return c < 0x20 || c == 0x7f || kRefused.find(static_cast<char>(c)) != std::string_view::npos;
}

/// `text` with every refused character replaced by "_", as valid UTF-8.
/// The refused characters are ASCII, which no UTF-8 or windows-1252
/// character contains, so they go first: a NUL would make UTF-8 text look
/// invalid.
std::string CleanText(std::string_view text) {
  std::string replaced(text);
  std::replace_if(
      replaced.begin(), replaced.end(), [](char c) { return IsRefused(static_cast<unsigned char>(c)); }, '_');
  return decode::Raw8BitToUtf8(replaced);
}

/// Cuts UTF-8 `text` to at most `limit` bytes without splitting a character.
std::string CutAtCharBoundary(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) {
    return std::string(text);
  }
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
    --end;
  }
  return std::string(text.substr(0, end));
}

/// Cuts UTF-8 `name` to at most `limit` bytes, keeping a short extension.
std::string CutKeepingExtension(std::string_view name, std::size_t limit) {
  if (name.size() <= limit) {
    return std::string(name);
  }
  const auto dot = name.rfind('.');
  const bool keepExtension =
      dot != std::string_view::npos && dot > 0 && name.size() - dot <= std::min(kLongestKeptExtension, limit);
  const std::string_view extension = keepExtension ? name.substr(dot) : std::string_view();
  return CutAtCharBoundary(name.substr(0, name.size() - extension.size()), limit - extension.size()) +
         std::string(extension);
}

/// Windows drops trailing dots and blanks, so the name could not be opened
/// there, or two names would merge.
void ReplaceTrailingDotsAndBlanks(std::string& name) {
  for (auto it = name.rbegin(); it != name.rend() && (*it == '.' || *it == ' '); ++it) {
    *it = '_';
  }
}

std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  return upper;
}

/// Whether `stem` (upper case) names a Windows device. Windows reads the
/// superscript digits 1-3 (U+00B9, U+00B2, U+00B3) as digits of a port.
bool IsDeviceStem(const std::string& stem) {
  static constexpr std::array<std::string_view, 6> kDevices = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  if (std::find(kDevices.begin(), kDevices.end(), stem) != kDevices.end()) {
    return true;
  }
  if (!stem.starts_with("COM") && !stem.starts_with("LPT")) {
    return false;
  }
  const std::string_view digit = std::string_view(stem).substr(3);
  return (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') || digit == "\xC2\xB9" || digit == "\xC2\xB2" ||
         digit == "\xC2\xB3";
}

/// Whether Windows takes `name` for a device, whatever its extension
/// ("con.txt", "nul .tar.gz"), or would once SetNewAttachnentName puts a
/// number before its extension ("com.txt" -> "com1.txt").
bool NamesADevice(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') {
    stem.remove_suffix(1);
  }
  if (IsDeviceStem(AsciiUpper(stem))) {
    return true;
  }
  const auto extensionDot = name.rfind('.');
  const std::string_view numbered =
      extensionDot == std::string_view::npos || extensionDot == 0 ? name : name.substr(0, extensionDot);
  const std::string upper = AsciiUpper(numbered);
  return upper == "COM" || upper == "LPT";
}

/// The whole-name rules on top of `fit(limit)`, which gives the name cut to
/// `limit` bytes: trailing dots and blanks, and a "_" before a device name
/// (the name is cut one byte shorter to make room for it).
template <typename Fit>
std::string FinishName(const Fit& fit) {
  std::string name = fit(kMaxComponentBytes);
  ReplaceTrailingDotsAndBlanks(name);
  if (NamesADevice(name)) {
    // Here and below, single characters are appended instead of strings
    // assigned or prefixed: GCC 12 at -O3 warns of an overlapping copy
    // there (-Wrestrict) that cannot happen.
    name.assign(1, '_');
    name += fit(kMaxComponentBytes - 1);
    ReplaceTrailingDotsAndBlanks(name);
  }
  return name;
}

} // namespace

std::string SanitizeFileName(std::string_view name) {
  std::string clean = CleanText(name);
  if (clean.empty() || clean == "." || clean == "..") {
    std::replace(clean.begin(), clean.end(), '.', '_');
    if (clean.empty()) {
      clean += '_';
    }
  }
  return FinishName([&](std::size_t limit) { return CutKeepingExtension(clean, limit); });
}

std::string BuildAttachmentFileName(std::string_view messageStem, std::optional<long long> ordinal,
                                    std::string_view attachmentName) {
  const std::string stem = CleanText(messageStem);
  const std::string own = CleanText(attachmentName);
  std::string middle(1, '_');
  if (ordinal) {
    middle += std::to_string(*ordinal);
    middle += '_';
  }
  return FinishName([&](std::size_t limit) {
    if (stem.size() + middle.size() + own.size() <= limit) {
      return stem + middle + own;
    }
    // The attachment's own name is what tells the files apart: the message
    // part gives way first.
    const std::size_t keptStem = std::min(stem.size(), kKeptMessageBytes);
    const std::string ownFitted = CutKeepingExtension(own, limit - middle.size() - keptStem);
    return CutAtCharBoundary(stem, limit - middle.size() - ownFitted.size()) + middle + ownFitted;
  });
}

std::string BuildOutputPath(const std::string& folderText, std::string_view component, common::PathStyle style) {
  return common::JoinPath(folderText, SanitizeFileName(component), style);
}

namespace {

/// Position of the dot that starts the extension of the last component, or
/// npos. A dot that begins the component (".profile") starts no extension.
std::size_t ExtensionDot(const std::string& text, common::PathStyle style) {
  const auto sep = text.rfind(common::Separator(style));
  const std::size_t componentStart = sep == std::string::npos ? 0 : sep + 1;
  const auto dot = text.rfind('.');
  if (dot == std::string::npos || dot <= componentStart) {
    return std::string::npos;
  }
  return dot;
}

} // namespace

std::string GetExtension(const std::string& text, bool withDot, common::PathStyle style) {
  const auto dot = ExtensionDot(text, style);
  if (dot == std::string::npos) {
    return withDot ? std::string() : text;
  }
  return text.substr(withDot ? dot : dot + 1);
}

std::string SetNewAttachnentName(const std::string& wanted, common::PathStyle style) {
  if (!common::PathExists(wanted)) {
    return wanted;
  }
  // Only the last component is split, so a dot in a folder name never
  // sends the file into a folder that does not exist.
  const std::string base = wanted.substr(0, ExtensionDot(wanted, style));
  const std::string extension = GetExtension(wanted, true, style);
  for (std::uint64_t counter = 1;; ++counter) {
    std::string candidate = base + std::to_string(counter) + extension;
    if (!common::PathExists(candidate)) {
      return candidate;
    }
  }
}

} // namespace pw::extract::output
