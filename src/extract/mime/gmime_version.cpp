// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mime/gmime_version.h"

#include <gmime/gmime.h>

namespace pw::extract::mime {

std::string GMimeVersion() {
  // The library's variables, not its GMIME_*_VERSION macros: those are the
  // headers' version, fixed at build time.
  return std::to_string(gmime_major_version) + "." + std::to_string(gmime_minor_version) + "." +
         std::to_string(gmime_micro_version);
}

} // namespace pw::extract::mime
