// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace pw::common {

/// The product name: the main window's caption and the settings section.
inline constexpr const char* kProductName = "Parcelwick";

/// The product's full name, from which the application title is derived.
inline constexpr const char* kProductFullName = "Parcelwick Extractor";

/// The application title that every message box without a title of its own
/// carries: the full name cut at its last blank, repeatedly, until it is at
/// most 40 characters long. At least one word is always removed
/// ("Alpha Beta" gives "Alpha"); a name without a blank comes back whole.
/// Never throws.
std::string MakeAppTitle(const std::string& fullName);

} // namespace pw::common
