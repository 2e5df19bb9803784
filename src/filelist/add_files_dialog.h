// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/host.h"
#include "common/path_helpers.h"

namespace pw::filelist {

/// Title of the multi-select open dialog.
inline constexpr const char* kAddFilesTitle = "Add File(s) - Hold Ctrl to select multiple files";
/// Its filter: label and pattern pairs separated by "|"; the first pair is in
/// effect when the dialog opens.
inline constexpr const char* kAddFilesFilter =
    "EML Files (*.eml)|*.eml|Mail Files|*.eml;*.emlx;*.msg;*.mbox;*.mbx;*.dat|All Files (*.*)|*.*";
/// Characters the dialog's result text may hold, its terminating NULs
/// included.
inline constexpr std::size_t kDialogResultLimit = 30000;
/// Shown instead of adding anything when a choice does not fit the result.
inline constexpr const char* kTooManyFilesMessage =
    "You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button.";
/// The length in characters of the result text that the open dialog gives
/// for `paths`: one path and its NUL; for several paths their folder, each
/// name, a NUL after each and one more at the end. A path from a folder
/// other than the first one's counts whole.
std::size_t DialogResultLength(const std::vector<std::string>& paths, common::PathStyle style = common::kNativeStyle);

/// The rows for a choice of `paths` in the dialog's order: one path as it
/// came; several as the normalised folder, separator and name each (a root
/// folder keeps a single separator).
std::vector<std::string> DialogRows(const std::vector<std::string>& paths,
                                    common::PathStyle style = common::kNativeStyle);

/// The "Add EML File(s)" command: shows the open dialog and appends one row
/// per chosen file, or, when the choice does not fit the dialog's result,
/// shows kTooManyFilesMessage and appends nothing. Cancel appends and shows
/// nothing. A failure of one row is reported and the next row goes on.
void AddFilesFromDialog(common::Host& host, common::PathStyle style = common::kNativeStyle);

} // namespace pw::filelist
