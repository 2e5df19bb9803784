// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/error.h"

#include <cerrno>
#include <cstring>

namespace pw::common {

// strerror reads errno at this point, so callers must make this call right after the failing one,
// before anything else changes errno.
Error ErrnoError(const std::string& what) { return Error(what + ": " + std::strerror(errno)); }

Error ErrnoError(const std::string& action, const std::string& path) {
  return Error(action + " " + path + ": " + std::strerror(errno), path);
}

} // namespace pw::common
