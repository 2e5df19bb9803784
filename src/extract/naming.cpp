#include "extract/naming.h"

#include <cstdint>


namespace pw::extract {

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

} // namespace pw::extract
