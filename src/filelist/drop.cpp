// SPDX-License-Identifier: GPL-3.0-or-later
#include "filelist/drop.h"

#include "common/file_facts.h"
#include "common/report_locations.h"
#include "common/statement_trap.h"
#include "filelist/add_folder.h"

namespace pw::filelist {

// A path whose attributes cannot be read counts as not a folder, so AddFilesAndFolders appends it
// as given.
bool IsDroppedFolder(const std::string& path) {
  const auto attributes = common::FileAttributes(path);
  return attributes && (*attributes & common::kAttrDirectory) != 0;
}

void AddFilesAndFolders(common::Host& host, const std::vector<std::string>& paths, const std::string& pattern,
                        common::StatementTrap& trap) {
  for (const std::string& path : paths) {
    if (IsDroppedFolder(path)) {
      AppendFilesOfTree(host, path, pattern, trap);
    } else {
      // Each file gets its own trap.Run, so one failing append leaves the remaining paths to be
      // added.
      trap.Run(110, [&] { host.AppendRow(path); });
    }
  }
}

void AddDroppedPaths(common::Host& host, const std::vector<std::string>& paths) {
  common::StatementTrap trap(common::kDropLocation);
  AddFilesAndFolders(host, paths, "*.*", trap);
}

} // namespace pw::filelist
