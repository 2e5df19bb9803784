// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace pw::common {

/// `text` with A-Z lowered and every other byte as it was, whatever the
/// locale: for MIME types, header names and fixed file names.
inline std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

} // namespace pw::common
