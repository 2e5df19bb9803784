/*
 * Turns one name taken from a message into a single file-name component and joins it to the output
 * folder. SanitizeFileName first maps each refused byte to "_", then repairs names that denote a
 * directory, guards Windows device names and trailing dots or blanks, and last shortens the name
 * to kMaxComponentBytes. BuildOutputPath only adds that result to the folder text.
 */
#include "extract/output_name.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace pw::extract {

namespace {

bool IsRefused(unsigned char c, common::PathStyle style) {
  // Every style refuses these bytes; bytes from 0x80 up pass, so UTF-8 names survive.
  if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') {
    return true;
  }
  if (style == common::PathStyle::Windows) {
    constexpr std::string_view kWindowsRefused = "<>:\"|?*";
    return kWindowsRefused.find(static_cast<char>(c)) != std::string_view::npos;
  }
  return false;
}

/// Cuts `text` to at most `limit` bytes without splitting a UTF-8 sequence.
std::string CutAtCharBoundary(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) {
    return std::string(text);
  }
  // Step back over at most three continuation bytes; text that is not
  // UTF-8 is simply cut at the limit.
  std::size_t end = limit;
  // Example: limit 240, bytes 240 and 239 continuations, 238 a lead byte: end stops at 238, so the
  // lead byte goes too.
  while (end > 0 && limit - end < 3 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
    --end;
  }
  if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
    end = limit;
  }
  return std::string(text.substr(0, end));
}

/// Windows device names stay devices whatever the extension: "CON.txt".
bool IsWindowsDeviceName(std::string_view name) {
  static constexpr std::array<std::string_view, 22> kDevices = {
      "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
      "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
  // Only the text before the first dot counts, upper-cased: "nul.tar.gz" gives "NUL" and matches.
  std::string stem(name.substr(0, name.find('.')));
  std::transform(stem.begin(), stem.end(), stem.begin(), [](unsigned char c) { return std::toupper(c); });
  return std::find(kDevices.begin(), kDevices.end(), stem) != kDevices.end();
}

} // namespace

std::string SanitizeFileName(std::string_view name, common::PathStyle style) {
  std::string safe;
  safe.reserve(name.size());
  for (char c : name) {
    safe += IsRefused(static_cast<unsigned char>(c), style) ? '_' : c;
  }
  // Only these three names change here, since any other name keeps at least one non-dot byte.
  if (safe.empty() || safe == "." || safe == "..") {
    std::replace(safe.begin(), safe.end(), '.', '_');
    if (safe.empty()) {
      safe = "_";
    }
  }
  if (style == common::PathStyle::Windows) {
    if (IsWindowsDeviceName(safe)) {
      // The prefix changes the stem, so "con.txt" becomes "_con.txt", whose stem "_CON" is no
      // device.
      safe.insert(0, "_");
    }
    // Windows drops trailing dots and blanks, which could merge two names.
    for (auto it = safe.rbegin(); it != safe.rend() && (*it == '.' || *it == ' '); ++it) {
      *it = '_';
    }
  }
  if (safe.size() > kMaxComponentBytes) {
    const auto dot = safe.rfind('.');
    // Example: a 300-byte name ending ".pdf" keeps its 4-byte extension and its stem is cut to 236
    // bytes, 240 in all; an extension over 32 bytes is cut with the rest.
    const bool keepExtension = dot != std::string::npos && dot > 0 && safe.size() - dot <= 32;
    const std::string extension = keepExtension ? safe.substr(dot) : std::string();
    const std::string_view stem = std::string_view(safe).substr(0, keepExtension ? dot : safe.size());
    safe = CutAtCharBoundary(stem, kMaxComponentBytes - extension.size()) + extension;
  }
  return safe;
}

std::string BuildOutputPath(const std::string& folderText, std::string_view component, common::PathStyle style) {
  // The component is sanitised before the join, so it cannot add a separator to the path.
  return common::JoinPath(folderText, SanitizeFileName(component, style), style);
}

} // namespace pw::extract
