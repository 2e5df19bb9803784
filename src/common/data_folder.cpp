// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/data_folder.h"

#include <filesystem>

#include "common/file_facts.h"

namespace pw::common {

const char* const kInstalledDataPath = PW_INSTALLED_DATA_PATH;

namespace {

bool HoldsMarker(const std::filesystem::path& folder) { return IsExistingFile((folder / kDataFolderMarker).string()); }

} // namespace

std::string DataFolder(const std::string& programFolder) {
  // The program's own folder is tried first, so a build tree wins even where an installed data
  // folder could also be reached from it.
  if (HoldsMarker(programFolder)) {
    return programFolder;
  }
  // lexically_normal folds the ".." without touching the disk: "/opt/pw/bin" joined with
  // "../share/parcelwick" gives "/opt/pw/share/parcelwick".
  const std::filesystem::path installed =
      (std::filesystem::path(programFolder) / kInstalledDataPath).lexically_normal();
  if (HoldsMarker(installed)) {
    return installed.string();
  }
  return programFolder;
}

} // namespace pw::common
