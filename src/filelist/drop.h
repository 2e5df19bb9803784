// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "common/host.h"
#include "common/statement_trap.h"

namespace pw::filelist {

/// True when a dropped path is a folder to walk (links to folders included).
bool IsDroppedFolder(const std::string& path);

/// Adds `paths` in their order: a file (or anything that is not a folder)
/// becomes one row exactly as given, unchecked; a folder adds the files
/// matching `pattern` in it and below it (AppendFilesOfTree) at its place,
/// each folder walked on its own. Failures are reported through `trap` and
/// the rest goes on. The command-line tool adds its arguments this way.
void AddFilesAndFolders(common::Host& host, const std::vector<std::string>& paths, const std::string& pattern,
                        common::StatementTrap& trap);

/// Adds dropped local paths in their order: a file (or anything that is not
/// a folder) becomes one row exactly as given, unchecked; a folder adds every
/// file in it and below it (AppendFilesOfTree with "*.*": names beginning
/// with "~" and dot-files left out) at its place. Each dropped folder is
/// walked on its own. Failures are reported and the drop goes on.
void AddDroppedPaths(common::Host& host, const std::vector<std::string>& paths);

} // namespace pw::filelist
