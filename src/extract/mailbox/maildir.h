// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace pw::extract::mailbox {

/// True when `folder` is a maildir: it has the subfolders "cur" and "new"
/// ("tmp" is not asked for: it may be missing from a copy). Never throws.
bool IsMaildir(const std::string& folder);

/// The subfolders of maildir `folder` whose files are messages, in the
/// order to read them: "cur", then "new", each when it exists. "tmp" is
/// never among them: a delivery writes its file there before moving it to
/// "new", so what is in it may be incomplete. Never throws.
std::vector<std::string> MaildirMessageFolders(const std::string& folder);

/// True when `folder` is the "tmp" subfolder of a maildir, which a folder
/// walk skips. Never throws.
bool IsMaildirTmpFolder(const std::string& folder);

} // namespace pw::extract::mailbox
