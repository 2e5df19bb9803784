// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pw::common {

/// Bits of the attribute word that the folder walk tests. On Windows they are
/// the file system's own attributes; on POSIX they are derived (see
/// FileAttributes).
enum FileAttribute : unsigned {
  kAttrHidden = 2,
  kAttrSystem = 4,
  kAttrDirectory = 16,
  kAttrArchive = 32,
  kAttrReparsePoint = 1024,
};

/// The attribute word of `path` (a trailing separator is allowed). On POSIX:
/// hidden when the last name starts with "."; system never; directory when
/// the path leads to a folder (links followed); archive when it leads to a
/// regular file; reparse point when the path itself is a symbolic link. So a
/// dot-file reads 34 and a link to a folder 1040. Nothing when the path
/// cannot be examined (missing, dangling link, no access to its folder).
/// Never throws.
std::optional<unsigned> FileAttributes(const std::string& path);

/// True when `path` is the root of its file system's tree ("/" on POSIX, a
/// drive root on Windows). Never throws.
bool IsRootFolder(const std::string& path);

/// Identifies one real folder or file, whatever path or link leads to it.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
  friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

/// The identity of what `path` leads to (links followed), or nothing when
/// it cannot be examined. Never throws.
std::optional<FileIdentity> IdentityOf(const std::string& path);

/// True when `path` leads to an existing regular file (links followed).
/// Folders, missing paths, dangling links and special files (pipes, sockets,
/// devices, which would block or never end when read) give false. Needs no
/// read permission on the file itself. Never throws.
bool IsExistingFile(const std::string& path);

} // namespace pw::common
