// SPDX-License-Identifier: GPL-3.0-or-later
// Apart from the Qt code: GIO's headers name a member `signals`, which Qt
// defines as a keyword.
#include "app/gmime_version.h"

#include <gmime/gmime.h>

namespace pw::app {

std::string GMimeRuntimeVersion() {
  return std::to_string(gmime_major_version) + "." + std::to_string(gmime_minor_version) + "." +
         std::to_string(gmime_micro_version);
}

} // namespace pw::app
