// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/host.h"

namespace pw::filelist {

/// The extension prompt of the "Add All EML Files In Folder" command.
inline constexpr const char* kExtensionPrompt =
    "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc files, etc.)";
/// Title of its folder picker.
inline constexpr const char* kSelectFolderTitle = "Please select folder:";
/// The "Add All EML Files In Folder" command: asks for the extension (the
/// setting "Extension", default "eml", as the proposed answer; a non-empty
/// answer is stored as typed, an empty one or Cancel ends the command), then
/// for the folder (opening at the setting "LastFolder", kept in
/// `state.browseStartFolder`; the chosen folder is stored there and as
/// "LastFolder"), and appends one row per file of that extension in the
/// folder and every folder below it (AppendFilesOfTree) under the busy
/// cursor. Each failing statement is reported and the command goes on.
void AddAllFilesInFolder(common::Host& host, common::SessionState& state);

} // namespace pw::filelist
