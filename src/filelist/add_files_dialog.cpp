// SPDX-License-Identifier: GPL-3.0-or-later
#include "filelist/add_files_dialog.h"

#include "common/report_locations.h"
#include "common/statement_trap.h"
#include "common/utf8.h"

namespace pw::filelist {

namespace {

/// A path as the dialog's result would carry it: its folder (a root keeps
/// its separator, as the dialog gives it) and its name.
struct FolderAndName {
  std::string folder;
  std::string name;
};

// A path with no separator gives an empty folder and the whole path as name. A root keeps its
// separator: "C:\a.eml" in Windows style gives "C:\" and "a.eml".
FolderAndName Split(const std::string& path, common::PathStyle style) {
  const char sep = common::Separator(style);
  const auto pos = path.rfind(sep);
  if (pos == std::string::npos) {
    return {std::string(), path};
  }
  std::string folder = path.substr(0, pos);
  const bool isRoot = folder.empty() || (style == common::PathStyle::Windows && folder.back() == ':');
  if (isRoot) {
    folder += sep;
  }
  return {folder, path.substr(pos + 1)};
}

} // namespace

std::size_t DialogResultLength(const std::vector<std::string>& paths, common::PathStyle style) {
  if (paths.empty()) {
    return 0;
  }
  if (paths.size() == 1) {
    // A single path counts its characters plus one NUL.
    return common::CountCharacters(paths[0]) + 1;
  }
  // The first path's folder is the shared folder. The loop counts paths[0] again as a name. For
  // example, "/m/a.eml" and "/m/b.eml" give 3 + 6 + 6 + 1 = 16.
  const std::string folder = Split(paths[0], style).folder;
  std::size_t length = common::CountCharacters(folder) + 1;
  for (const std::string& path : paths) {
    const FolderAndName part = Split(path, style);
    length += common::CountCharacters(part.folder == folder ? part.name : path) + 1;
  }
  return length + 1;
}

std::vector<std::string> DialogRows(const std::vector<std::string>& paths, common::PathStyle style) {
  if (paths.size() == 1) {
    return paths;
  }
  std::vector<std::string> rows;
  rows.reserve(paths.size());
  for (const std::string& path : paths) {
    const FolderAndName part = Split(path, style);
    // A path without a separator stays a bare name. Other paths are rebuilt from folder, separator
    // and name, then normalised.
    rows.push_back(part.folder.empty()
                       ? part.name
                       : common::NormalizeFolderPath(part.folder + common::Separator(style) + part.name, style));
  }
  return rows;
}

void AddFilesFromDialog(common::Host& host, common::PathStyle style) {
  common::StatementTrap trap(common::kAddFilesLocation);
  std::vector<std::string> chosen;
  trap.Run(100, [&] { chosen = host.ChooseFiles(kAddFilesTitle, kAddFilesFilter); });
  if (chosen.empty()) {
    return;
  }
  // The limit is checked before any row is appended, so an oversized choice adds nothing.
  if (DialogResultLength(chosen, style) > kDialogResultLimit) {
    trap.Run(104, [&] { host.ShowMessage(kTooManyFilesMessage); });
    return;
  }
  for (const std::string& row : DialogRows(chosen, style)) {
    // Each row runs in its own trap, so a failing row does not stop the rows after it.
    trap.Run(110, [&] { host.AppendRow(row); });
  }
}

} // namespace pw::filelist
