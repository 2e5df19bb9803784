// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/file_facts.h"
#include "common/host.h"
#include "common/path_helpers.h"
#include "common/statement_trap.h"

namespace pw::filelist {

/// Folder paths in walk order, each ending with a separator. Duplicates are
/// kept; the walk itself never adds one real folder twice.
using FolderCollection = std::vector<std::string>;

/// Where Windows path rules apply, folder paths and folder names of this
/// many characters or more are not walked; POSIX has no such limit.
inline constexpr std::size_t kWindowsWalkLengthLimit = 260;

/// The length from which folder paths and names are not walked in `style`;
/// nothing when there is no limit.
std::optional<std::size_t> WalkLengthLimit(common::PathStyle style = common::kNativeStyle);

/// Appends to `folders` every folder below its entries, level by level
/// (breadth first), each as a path ending with a separator; within a folder
/// the subfolders come sorted by name. Hidden system folders (attribute word
/// exactly 22 or 1046) and names with unsupported characters
/// (HasUnsupportedChars) are not entered; neither are names and folder paths
/// that reach WalkLengthLimit where there is one. A folder whose
/// listing fails is dropped from `folders` without a report when access is
/// denied or the folder is gone (other failures leave it in place). Each real
/// folder is listed once however many links lead to it, so link loops end.
/// Lets pending events run between folders. Other failures are reported with
/// common::kWalkLocation and the walk goes on. `recurse` false lists one level only.
void GetSubDirectories2016(common::Host& host, FolderCollection& folders, bool recurse);

/// The names of the files in `folder` (with or without a trailing separator)
/// matching the wildcard `pattern`, sorted by name: hidden files included,
/// folders left out, only names that are existing regular files. Empty when
/// none matches. Throws common::Error naming the folder when it cannot be
/// listed.
std::vector<std::string> GetFilesInFolder(const std::string& folder, const std::string& pattern);

/// Wildcard matching of file names: "*" any run of characters, "?" one
/// character, letters compared without regard to ASCII case, every other
/// character literal. "*.*" and "*" match every name. Patterns separated by
/// ";" match a name that any of them matches.
bool MatchesPattern(const std::string& name, const std::string& pattern);

/// The pattern for the extensions a user typed, separated by blanks,
/// commas or semicolons, each with or without "." or "*." before it:
/// "eml msg" gives "*.eml;*.msg"; "*" among them gives "*". Empty when
/// there is none.
std::string PatternForExtensions(const std::string& extensions);

/// True for the "cur" and "new" folders of a maildir, whose files are
/// messages whatever their names.
bool IsMaildirMessageFolder(const std::string& folder);

/// True for the name of a mail program's index of an mbox (".msf"), which
/// holds no mail.
bool IsMailIndexName(const std::string& name);

/// True when a folder name holds a character the walk does not accept: a
/// control character (below 32, 127 to 159), bytes that are not UTF-8 text
/// (the name could not be shown or typed back), and where Windows path rules
/// apply "?". The empty name gives false.
bool HasUnsupportedChars(const std::string& name, common::PathStyle style = common::kNativeStyle);

using common::IsExistingFile;

/// Appends one row per file found in `folder` and every folder below it
/// (GetSubDirectories2016), folder by folder, names matching `pattern` (in
/// a maildir's "cur" and "new" every name; its "tmp" is left out), leaving
/// out names beginning with "~", mbox indexes (IsMailIndexName), names that are no existing file and
/// files whose attribute word is exactly 34 (a dot-file). Each row is the
/// normalised folder, separator and name. Failures of one folder's listing or
/// of one row are reported through `trap` and the rest goes on.
void AppendFilesOfTree(common::Host& host, const std::string& folder, const std::string& pattern,
                       common::StatementTrap& trap);

} // namespace pw::filelist
