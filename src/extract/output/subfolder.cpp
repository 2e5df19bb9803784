// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/output/subfolder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "common/error.h"
#include "common/path_helpers.h"

namespace pw::extract::output {

namespace {

// Rejects exactly the components that would not name one entry directly inside the open folder:
// empty, the folder itself, its parent, or a nested path.
bool IsPlainComponent(const std::string& level) {
  return !level.empty() && level != "." && level != ".." && level.find('/') == std::string::npos;
}

} // namespace

Subfolder OpenSubfolder(const std::string& outputFolder, const std::vector<std::string>& levels) {
  Subfolder folder{common::UniqueFd(::open(outputFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), outputFolder};
  if (folder.fd.get() < 0) {
    throw common::ErrnoError("Cannot open the output folder", outputFolder);
  }
  for (const std::string& level : levels) {
    const std::string path = common::JoinPath(folder.path, level);
    if (!IsPlainComponent(level)) {
      throw common::Error("Refused a subfolder name that is not one plain name: " + path, path);
    }
    // EEXIST is accepted so that an existing folder, or one a concurrent run just made, does not
    // fail; if that entry is a file or a link, the openat below fails instead.
    if (::mkdirat(folder.fd.get(), level.c_str(), 0777) != 0 && errno != EEXIST) {
      throw common::ErrnoError("Cannot create the folder", path);
    }
    // O_NOFOLLOW: a symbolic link in place of the level fails (ELOOP)
    // instead of being followed.
    common::UniqueFd next(::openat(folder.fd.get(), level.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) {
      throw common::ErrnoError("Cannot open the folder", path);
    }
    folder.fd = std::move(next);
    folder.path = path;
  }
  // With an empty levels list the result is the output folder itself, opened by its path.
  return folder;
}

} // namespace pw::extract::output
