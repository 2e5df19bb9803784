// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace pw::filelist {

// The rules of the folder walk, shared by the window's walk (add_folder.cpp,
// which defines them) and the command line's streaming walk (tree_walk.cpp),
// so that both take exactly the same folders and files.

/// What one listing of a folder gave: the sorted names, or the errno of the
/// failure.
struct FolderListing {
  std::vector<std::string> names;
  int error = 0;
};

/// The names of the entries of `folder` (ending with a separator) that are
/// folders, links followed, sorted by name.
FolderListing ListSubfolders(const std::string& folder);

/// True for the failures after which a folder leaves the walk: access denied
/// or the folder gone.
bool DropsTheFolder(int error);

/// A folder is listed unless it is a hidden system folder that is not a root.
bool IsWalkable(const std::string& folder, unsigned attributes);

/// True when `text` reaches the walk's length limit, where there is one.
bool IsTooLong(const std::string& text);

/// A subfolder name the walk enters.
bool IsAcceptedName(const std::string& name);

/// The pattern the files of `folder` (no trailing separator) are taken by: a
/// maildir's messages whatever their names, elsewhere `pattern`.
std::string PatternForFolder(const std::string& folder, const std::string& pattern);

/// True when the file `name` listed in `folder` (no trailing separator) is
/// taken: not a "~" name, not a mail index, an existing file, not a dot-file.
bool IsTakenFile(const std::string& folder, const std::string& name);

} // namespace pw::filelist
