// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/app_title.h"

namespace pw::common {

std::string MakeAppTitle(const std::string& fullName) {
  std::string title = fullName;
  do {
    const auto blank = title.rfind(' ');
    if (blank == std::string::npos) {
      // Nothing left to cut: a one-word name is its own title.
      return title;
    }
    title.erase(blank);
  } while (title.size() > 40);
  return title;
}

} // namespace pw::common
