// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace pw::app {

/// The version of the GMime library the program runs with ("3.2.13"), which
/// may be newer than the one it was built with.
std::string GMimeRuntimeVersion();

} // namespace pw::app
