// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mailbox/maildir.h"

#include "common/path_helpers.h"

namespace pw::extract::mailbox {

namespace {

// The order here is the order MaildirMessageFolders returns, so "cur" always comes before "new".
const char* const kMessageFolders[] = {"cur", "new"};

// Drops trailing separators but stops at one character, so a path that is only a separator stays
// as it is instead of becoming empty.
std::string WithoutTrailingSeparators(std::string folder) {
  while (folder.size() > 1 && folder.back() == common::Separator()) {
    folder.pop_back();
  }
  return folder;
}

} // namespace

bool IsMaildir(const std::string& folder) {
  return common::IsFolderPath(common::JoinPath(folder, "cur")) && common::IsFolderPath(common::JoinPath(folder, "new"));
}

std::vector<std::string> MaildirMessageFolders(const std::string& folder) {
  std::vector<std::string> folders;
  for (const char* name : kMessageFolders) {
    const std::string path = common::JoinPath(folder, name);
    if (common::IsFolderPath(path)) {
      folders.push_back(path);
    }
  }
  return folders;
}

bool IsMaildirTmpFolder(const std::string& folder) {
  const std::string path = WithoutTrailingSeparators(folder);
  if (common::FileNameFromPath(path) != "tmp" || !common::IsFolderPath(path)) {
    return false;
  }
  // After the trailing separators are gone, the name "tmp" is the last three characters, so
  // cutting them leaves the parent with its separator: "mail/box/tmp" gives "mail/box/". A bare
  // "tmp" leaves nothing, and that is read as the current folder ".".
  const std::string parent = path.substr(0, path.size() - 3);
  return IsMaildir(parent.empty() ? "." : parent);
}

} // namespace pw::extract::mailbox
