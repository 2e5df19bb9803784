// SPDX-License-Identifier: GPL-3.0-or-later
#include "filelist/add_folder_command.h"

#include <optional>
#include <string>

#include "common/report_locations.h"
#include "common/settings_keys.h"
#include "common/statement_trap.h"
#include "filelist/add_folder.h"

namespace pw::filelist {

// Each step runs inside trap.Run, so a failing statement is reported under its own number and the
// command goes on; the two early returns are the only ways out before the walk.
void AddAllFilesInFolder(common::Host& host, common::SessionState& state) {
  common::StatementTrap trap(common::kAddFolderLocation);
  std::string extension;
  trap.Run(100, [&] {
    extension = host.PromptText(kExtensionPrompt, host.ReadSetting(common::kKeyExtension, "eml")).value_or("");
  });
  trap.Run(102, [&] {
    if (!extension.empty()) {
      host.WriteSetting(common::kKeyExtension, extension);
    }
  });
  // A cancelled prompt also lands here, because value_or turns "no answer" into the empty text;
  // nothing is stored and no folder is asked for.
  if (extension.empty()) {
    return;
  }
  std::string chosen;
  trap.Run(106, [&] { state.browseStartFolder = host.ReadSetting(common::kKeyLastFolder, ""); });
  trap.Run(108, [&] { chosen = host.BrowseForFolder(kSelectFolderTitle, state.browseStartFolder); });
  if (chosen.empty()) {
    return;
  }
  // The session state is updated before the setting, so the next browse in this session starts at
  // this folder even if writing the setting fails.
  trap.Run(333, [&] { state.browseStartFolder = chosen; });
  trap.Run(334, [&] { host.WriteSetting(common::kKeyLastFolder, chosen); });
  trap.Run(112, [&] { host.SetCursorState(common::CursorState::Hourglass); });
  AppendFilesOfTree(host, chosen, PatternForExtensions(extension), trap);
  trap.Run(136, [&] { host.SetCursorState(common::CursorState::Default); });
}

} // namespace pw::filelist
