// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/file_facts.h"

#include <sys/stat.h>

namespace pw::common {

namespace {

/// `path` without trailing separators, except that "/" stays "/".
std::string WithoutTrailingSeparators(const std::string& path) {
  // A path made only of separators, such as "///", becomes "/"; the empty text stays empty.
  const auto end = path.find_last_not_of('/');
  if (end == std::string::npos) {
    return path.empty() ? path : std::string("/");
  }
  return path.substr(0, end + 1);
}

} // namespace

std::optional<unsigned> FileAttributes(const std::string& path) {
  if (path.empty()) {
    return std::nullopt;
  }
  const std::string plain = WithoutTrailingSeparators(path);
  struct stat own {};
  // lstat sees the link itself; stat then follows it, and a dangling link, whose stat fails, gives
  // nothing.
  if (::lstat(plain.c_str(), &own) != 0) {
    return std::nullopt;
  }
  struct stat target = own;
  if (S_ISLNK(own.st_mode) && ::stat(plain.c_str(), &target) != 0) {
    return std::nullopt;
  }
  unsigned word = 0;
  // With no "/" rfind gives npos, and npos + 1 wraps to 0, so a bare name is taken whole.
  const std::string name = plain.substr(plain.rfind('/') + 1);
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") {
    word |= kAttrHidden;
  }
  if (S_ISDIR(target.st_mode)) {
    word |= kAttrDirectory;
  } else if (S_ISREG(target.st_mode)) {
    word |= kAttrArchive;
  }
  // Tested on own, not target, so a link to a folder carries both the directory and the
  // reparse-point bit.
  if (S_ISLNK(own.st_mode)) {
    word |= kAttrReparsePoint;
  }
  return word;
}

bool IsRootFolder(const std::string& path) {
  struct stat st {};
  struct stat root {};
  // Comparing device and inode rather than the text makes "/.." or a link to "/" count as the root
  // too.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && ::stat("/", &root) == 0 && st.st_dev == root.st_dev &&
         st.st_ino == root.st_ino;
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) {
    return std::nullopt;
  }
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool IsExistingFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace pw::common
