// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "common/unique_fd.h"

namespace pw::extract::output {

/// A subfolder of the output folder, open.
struct Subfolder {
  common::UniqueFd fd;
  /// The output folder's text joined with the levels.
  std::string path;
};

/// Opens the subfolder `levels` (as ExpandFolder gives them) under
/// `outputFolder`, creating each level that does not exist. Each level is
/// made and opened from the open folder above it (mkdirat, openat with
/// O_NOFOLLOW), so a symbolic link or a file planted in the output folder
/// never leads outside it: it fails with an error naming its path. A level
/// that is not one plain component ("", ".", "..", a separator inside) is
/// refused the same way. No level opens the output folder itself.
/// Throws common::Error.
Subfolder OpenSubfolder(const std::string& outputFolder, const std::vector<std::string>& levels);

} // namespace pw::extract::output
