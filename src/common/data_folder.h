// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace pw::common {

/// The file whose presence marks a folder as the window's data folder: the
/// skin, which is installed with the window always. Relative to that folder.
inline constexpr const char* kDataFolderMarker = "x/o.cjs";

/// Where an installed tree keeps the window's data, relative to the folder
/// of its program: "../share/parcelwick" with the usual install folders
/// (the build derives it from its install folders).
extern const char* const kInstalledDataPath;

/// The folder holding the window's skin, cursors, icon and Samples, for a
/// program in `programFolder` (its real folder, links resolved):
/// - `programFolder` itself when the skin is there (the build tree);
/// - else `programFolder`/kInstalledDataPath, written without "..", when the
///   skin is there (an installed tree, under any prefix, moved or not);
/// - else `programFolder`, so that the window still starts, plain and without
///   the files it did not find, as it does when the skin is missing.
std::string DataFolder(const std::string& programFolder);

} // namespace pw::common
