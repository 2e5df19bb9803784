// SPDX-License-Identifier: GPL-3.0-or-later
#include "filelist/add_folder.h"

#include "extract/mailbox/maildir.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <set>
#include <sys/stat.h>

#include "common/error.h"
#include "common/path_helpers.h"
#include "common/report_locations.h"
#include "common/utf8.h"
#include "filelist/walk_rules.h"

namespace pw::filelist {

namespace {

using common::Host;

constexpr char kSep = '/';

/// The file attribute word of a dot-file: hidden and archive, nothing else.
constexpr unsigned kHiddenArchive = common::kAttrHidden | common::kAttrArchive;

/// Hidden system folders, with and without the reparse-point bit.
constexpr unsigned kHiddenSystemFolder = common::kAttrHidden | common::kAttrSystem | common::kAttrDirectory;
constexpr unsigned kHiddenSystemLink = kHiddenSystemFolder | common::kAttrReparsePoint;

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

/// Whether the entry `name` of `folder` (ending with a separator) is a folder,
/// links followed; the entry type of the listing spares a stat call.
bool EntryIsFolder(const std::string& folder, const dirent& entry) {
  if (entry.d_type == DT_DIR) {
    return true;
  }
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) {
    return false;
  }
  struct stat st {};
  return ::stat((folder + entry.d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

/// Lists the entries of `folder` (ending with a separator) for which `keep`
/// holds, sorted by name, so that the order is the same on every file system.
template <class Keep>
FolderListing ListFolder(const std::string& folder, Keep keep) {
  FolderListing listing;
  DirHandle dir(::opendir(folder.c_str()));
  if (!dir) {
    listing.error = errno;
    return listing;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) {
        listing.error = errno;
        listing.names.clear();
        return listing;
      }
      break;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
      continue;
    }
    if (keep(*entry)) {
      listing.names.emplace_back(entry->d_name);
    }
  }
  std::sort(listing.names.begin(), listing.names.end());
  return listing;
}

/// One walk: the real folders already in the collection, shared by every
/// level so that each real folder is listed once.
struct Walk {
  explicit Walk(Host& h) : host(h) {}
  Host& host;
  common::StatementTrap trap{common::kWalkLocation};
  std::set<common::FileIdentity> known;
};

/// Removes the first entry equal to `entry` (none when there is none).
void RemoveFirst(FolderCollection& folders, const std::string& entry) {
  const auto it = std::find(folders.begin(), folders.end(), entry);
  if (it != folders.end()) {
    folders.erase(it);
  }
}

void WalkLevel(Walk& walk, FolderCollection& folders, bool recurse) {
  FolderCollection found;
  // Until the first listing has started, failures are reported; from then on
  // until the deeper levels are done, a folder that cannot be listed simply
  // leaves the walk.
  bool listingStarted = false;
  std::size_t i = 0;
  while (i < folders.size()) {
    const std::string entry = folders[i];
    ++i;
    if (!common::IsFolderPath(entry) || IsTooLong(entry)) {
      continue;
    }
    const auto attributes = common::FileAttributes(entry);
    walk.host.LetEventsRun();
    if (!attributes) {
      if (!listingStarted) {
        walk.trap.Report(108, "Path not found: " + entry, entry);
      } else {
        RemoveFirst(folders, entry);
        --i;
      }
      continue;
    }
    if (!IsWalkable(entry, *attributes)) {
      continue;
    }
    listingStarted = true;
    const FolderListing listing = ListSubfolders(entry);
    if (listing.error != 0) {
      if (DropsTheFolder(listing.error)) {
        RemoveFirst(folders, entry);
        --i;
      }
      continue;
    }
    for (const std::string& name : listing.names) {
      walk.host.LetEventsRun();
      if (!IsAcceptedName(name)) {
        continue;
      }
      const std::string child = entry + name + kSep;
      // A folder reached a second time (a link loop, or two links to one
      // folder) would repeat its whole tree, without end for a loop.
      const auto identity = common::IdentityOf(child);
      if (identity && !walk.known.insert(*identity).second) {
        continue;
      }
      found.push_back(child);
    }
  }
  if (recurse && !found.empty()) {
    WalkLevel(walk, found, true);
  }
  for (const std::string& folder : found) {
    walk.trap.Run(128, [&] {
      if (!common::IsFolderPath(folder)) {
        return;
      }
      walk.host.LetEventsRun();
      const auto attributes = common::FileAttributes(folder);
      if (attributes && IsWalkable(folder, *attributes)) {
        folders.push_back(folder);
      }
    });
  }
}

/// While rows are appended, the window gets a chance to handle pending
/// events this often. Time, not a row count, sets the pace: each chance
/// lets the list lay out all its rows again, so chances every few hundred
/// rows would make a long list quadratic.
constexpr auto kEventsInterval = std::chrono::milliseconds(40);

/// Lets pending events run when kEventsInterval has passed since last time.
class EventsPacer {
public:
  explicit EventsPacer(Host& host) : m_host(host) {}
  void Tick() {
    const auto now = std::chrono::steady_clock::now();
    if (now - m_last >= kEventsInterval) {
      m_host.LetEventsRun();
      m_last = std::chrono::steady_clock::now();
    }
  }

private:
  Host& m_host;
  std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
};

} // namespace

bool DropsTheFolder(int error) { return error == EACCES || error == EPERM || error == ENOENT || error == ENOTDIR; }

bool IsWalkable(const std::string& folder, unsigned attributes) {
  return common::IsRootFolder(folder) || (attributes != kHiddenSystemFolder && attributes != kHiddenSystemLink);
}

bool IsTooLong(const std::string& text) {
  const auto limit = WalkLengthLimit();
  return limit && common::CountCharacters(text) >= *limit;
}

bool IsAcceptedName(const std::string& name) {
  return !IsTooLong(name) && !HasUnsupportedChars(name) && name != "." && name != "..";
}

FolderListing ListSubfolders(const std::string& folder) {
  return ListFolder(folder, [&](const dirent& e) { return EntryIsFolder(folder, e); });
}

std::string PatternForFolder(const std::string& folder, const std::string& pattern) {
  return IsMaildirMessageFolder(folder) ? "*" : pattern;
}

bool IsTakenFile(const std::string& folder, const std::string& name) {
  if (name[0] == '~' || IsMailIndexName(name)) {
    return false;
  }
  const std::string path = folder + kSep + name;
  return IsExistingFile(path) && common::FileAttributes(path) != kHiddenArchive;
}

void GetSubDirectories2016(Host& host, FolderCollection& folders, bool recurse) {
  Walk walk(host);
  for (const std::string& folder : folders) {
    if (const auto identity = common::IdentityOf(folder)) {
      walk.known.insert(*identity);
    }
  }
  WalkLevel(walk, folders, recurse);
}

std::vector<std::string> GetFilesInFolder(const std::string& folder, const std::string& pattern) {
  const std::string base = folder.empty() || folder.back() != kSep ? folder + kSep : folder;
  FolderListing listing = ListFolder(base, [&](const dirent& e) {
    if (e.d_type == DT_DIR || !MatchesPattern(e.d_name, pattern)) {
      return false;
    }
    return e.d_type == DT_REG || IsExistingFile(base + e.d_name);
  });
  if (listing.error != 0) {
    errno = listing.error;
    throw common::ErrnoError("Cannot list the folder", base);
  }
  return std::move(listing.names);
}

bool MatchesPattern(const std::string& name, const std::string& pattern) {
  if (const auto semicolon = pattern.find(';'); semicolon != std::string::npos) {
    return MatchesPattern(name, pattern.substr(0, semicolon)) || MatchesPattern(name, pattern.substr(semicolon + 1));
  }
  if (pattern == "*" || pattern == "*.*") {
    return true;
  }
  // Iterative matching with one back-tracking point for the last "*".
  std::size_t n = 0, p = 0;
  std::size_t starP = std::string::npos, starN = 0;
  const auto same = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

std::string PatternForExtensions(const std::string& extensions) {
  std::string pattern;
  std::size_t at = 0;
  while (at < extensions.size()) {
    const std::size_t end = std::min(extensions.find_first_of(" ,;", at), extensions.size());
    std::string extension = extensions.substr(at, end - at);
    at = end + 1;
    if (extension.rfind("*.", 0) == 0) {
      extension.erase(0, 2);
    } else if (extension.rfind('.', 0) == 0) {
      extension.erase(0, 1);
    }
    if (extension.empty()) {
      continue;
    }
    if (extension == "*") {
      return "*";
    }
    pattern += (pattern.empty() ? "*." : ";*.") + extension;
  }
  return pattern;
}

bool IsMaildirMessageFolder(const std::string& folder) {
  const std::string name = common::FileNameFromPath(folder);
  const auto sep = folder.find_last_of(kSep);
  return (name == "cur" || name == "new") && sep != std::string::npos &&
         extract::mailbox::IsMaildir(folder.substr(0, sep));
}

bool IsMailIndexName(const std::string& name) { return MatchesPattern(name, "*.msf"); }

std::optional<std::size_t> WalkLengthLimit(common::PathStyle style) {
  if (style == common::PathStyle::Windows) {
    return kWindowsWalkLengthLimit;
  }
  return std::nullopt;
}

bool HasUnsupportedChars(const std::string& name, common::PathStyle style) {
  const auto characters = common::DecodeUtf8(name);
  if (!characters) {
    return true;
  }
  const bool windows = style == common::PathStyle::Windows;
  return std::any_of(characters->begin(), characters->end(),
                     [&](char32_t c) { return c < 32 || (c >= 127 && c <= 159) || (windows && c == U'?'); });
}

void AppendFilesOfTree(Host& host, const std::string& folder, const std::string& pattern, common::StatementTrap& trap) {
  FolderCollection folders;
  trap.Run(114, [&] { folders.push_back(folder + kSep); });
  trap.Run(116, [&] { GetSubDirectories2016(host, folders, true); });
  EventsPacer pacer(host);
  for (const std::string& entry : folders) {
    pacer.Tick();
    const std::string current = entry.substr(0, entry.size() - 1);
    if (extract::mailbox::IsMaildirTmpFolder(current)) {
      continue; // deliveries not yet finished
    }
    std::vector<std::string> names;
    trap.Run(122, [&] { names = GetFilesInFolder(current, PatternForFolder(current, pattern)); });
    for (const std::string& name : names) {
      if (!IsTakenFile(current, name)) {
        continue;
      }
      const std::string path = current + kSep + name;
      trap.Run(134, [&] { host.AppendRow(common::NormalizeFolderPath(path)); });
      pacer.Tick();
    }
  }
}

} // namespace pw::filelist
