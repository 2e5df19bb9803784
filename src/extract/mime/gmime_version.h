// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace pw::extract::mime {

/// The version of the GMime library the process runs with, as "3.2.13":
/// the shared library loaded, which may be newer than the headers the
/// program was built against.
std::string GMimeVersion();

} // namespace pw::extract::mime
