// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace pw::common {

// Keys of the settings store (application "Brannock", section "Parcelwick").
// Every value is text; a missing key reads as the caller's default.

/// The output folder, written on every change of the output-folder box.
inline constexpr const char* kKeyOutputFolder = "Text1";
/// The folder last chosen for adding a whole folder; the pickers open there.
inline constexpr const char* kKeyLastFolder = "LastFolder";
/// The folder last chosen with the output-folder picker; never read.
inline constexpr const char* kKeyLastFolderDot = "LastFolderDot";
/// The extension typed at the folder-add prompt.
inline constexpr const char* kKeyExtension = "Extension";
/// The recorded, scrambled list of sample files.
inline constexpr const char* kKeySnapshot = "Snapshot";

} // namespace pw::common
