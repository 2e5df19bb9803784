// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "common/host.h"

namespace pw::extract {

/// Title of the output-folder picker.
inline constexpr const char* kPickFolderTitle = "Please select folder:";

/// The text the output-folder box starts with: the stored "Text1", or
/// `desktopFolder` with a trailing separator when nothing is stored.
/// Throws common::Error when `desktopFolder` is empty (the Desktop folder
/// could not be determined); the window then leaves the box empty.
std::string StartupOutputFolderText(const common::Host& host, const std::string& desktopFolder);

/// Stores the whole text of the output-folder box under "Text1", unchecked,
/// as every change of the box does.
void StoreOutputFolder(common::Host& host, const std::string& text);

/// The "..." button: opens the folder picker at the stored "LastFolder"
/// (kept in `state.browseStartFolder`), stores the choice under
/// "LastFolderDot" and returns the new text of the output-folder box: the
/// choice with a trailing separator. Returns nothing when the picker was
/// cancelled; nothing is stored then. Failures are reported with the
/// button's location.
std::optional<std::string> BrowseOutputFolder(common::Host& host, common::SessionState& state);

} // namespace pw::extract
