// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/output_folder.h"

#include "common/error.h"
#include "common/path_helpers.h"
#include "common/report_locations.h"
#include "common/settings_keys.h"
#include "common/statement_trap.h"

namespace pw::extract {

namespace {

// Appends the platform separator unless the text already ends with one; an empty folder becomes
// just the separator.
std::string WithTrailingSeparator(const std::string& folder) {
  const char sep = common::Separator();
  return !folder.empty() && folder.back() == sep ? folder : folder + sep;
}

} // namespace

// The Desktop folder, with a trailing separator, is passed to ReadSetting as the default value.
std::string StartupOutputFolderText(const common::Host& host, const std::string& desktopFolder) {
  if (desktopFolder.empty()) {
    throw common::Error("The Desktop folder cannot be determined.");
  }
  return host.ReadSetting(common::kKeyOutputFolder, WithTrailingSeparator(desktopFolder));
}

void StoreOutputFolder(common::Host& host, const std::string& text) {
  host.WriteSetting(common::kKeyOutputFolder, text);
}

// Each host call runs through the trap under its own step number; an empty choice returns nullopt
// and writes no setting.
std::optional<std::string> BrowseOutputFolder(common::Host& host, common::SessionState& state) {
  common::StatementTrap trap(common::kBrowseOutputFolderLocation);
  std::string choice;
  trap.Run(100, [&] { state.browseStartFolder = host.ReadSetting(common::kKeyLastFolder, ""); });
  trap.Run(102, [&] { choice = host.BrowseForFolder(kPickFolderTitle, state.browseStartFolder); });
  if (choice.empty()) {
    return std::nullopt;
  }
  trap.Run(104, [&] { host.WriteSetting(common::kKeyLastFolderDot, choice); });
  // The stored choice keeps its own form; only the returned text gets the trailing separator.
  return WithTrailingSeparator(choice);
}

} // namespace pw::extract
