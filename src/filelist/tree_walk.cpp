// SPDX-License-Identifier: GPL-3.0-or-later
#include "filelist/tree_walk.h"

#include "common/error.h"
#include "common/path_helpers.h"
#include "common/report_locations.h"
#include "extract/mailbox/maildir.h"
#include "filelist/add_folder.h"
#include "filelist/walk_rules.h"

namespace pw::filelist {

namespace {

constexpr char kSep = '/';

} // namespace

TreeWalk::TreeWalk(const std::string& folder, std::string pattern, const common::StatementTrap* trap,
                   const std::atomic<bool>* stop)
    : m_pattern(std::move(pattern)), m_trap(trap), m_walkTrap(common::kWalkLocation), m_stop(stop) {
  std::string root = folder + kSep;
  if (const auto identity = common::IdentityOf(root)) {
    m_known.insert(*identity);
  }
  m_pending.push_back({std::move(root), 0});
}

std::optional<std::string> TreeWalk::Next() {
  for (;;) {
    if (Stopped()) {
      return std::nullopt;
    }
    while (m_nextName < m_names.size()) {
      const std::string& name = m_names[m_nextName++];
      if (IsTakenFile(m_current, name)) {
        return common::NormalizeFolderPath(m_current + kSep + name);
      }
      if (Stopped()) {
        return std::nullopt;
      }
    }
    if (!ReadNextFolder()) {
      return std::nullopt;
    }
  }
}

bool TreeWalk::ReadNextFolder() {
  m_names.clear();
  m_nextName = 0;
  while (!m_pending.empty()) {
    if (Stopped()) {
      return false;
    }
    const Pending pending = std::move(m_pending.front());
    m_pending.pop_front();
    if (pending.level != m_level) {
      m_level = pending.level;
      m_listingStarted = false;
    }
    if (!QueueSubfolders(pending)) {
      continue;
    }
    LoadFileNames(pending.folder.substr(0, pending.folder.size() - 1));
    return true;
  }
  return false;
}

// Mirrors WalkLevel and its closing check of the folders found: the folder
// given stays in the walk whatever its listing gave, except when access is
// denied or it is gone; a folder found below it stays only when it can be
// listed (or fails for another reason) and is walkable.
bool TreeWalk::QueueSubfolders(const Pending& pending) {
  const std::string& entry = pending.folder;
  const bool given = pending.level == 0;
  if (!common::IsFolderPath(entry)) {
    return given;
  }
  if (IsTooLong(entry)) {
    const auto attributes = common::FileAttributes(entry);
    return given || (attributes && IsWalkable(entry, *attributes));
  }
  const auto attributes = common::FileAttributes(entry);
  if (!attributes) {
    if (!m_listingStarted) {
      Report(m_walkTrap, 108, "Path not found: " + entry, entry);
      return given;
    }
    return false;
  }
  if (!IsWalkable(entry, *attributes)) {
    return given;
  }
  m_listingStarted = true;
  const FolderListing listing = ListSubfolders(entry);
  if (listing.error != 0) {
    return !DropsTheFolder(listing.error);
  }
  for (const std::string& name : listing.names) {
    if (!IsAcceptedName(name)) {
      continue;
    }
    std::string child = entry + name + kSep;
    // A folder reached a second time (a link loop, or two links to one
    // folder) would repeat its whole tree, without end for a loop.
    const auto identity = common::IdentityOf(child);
    if (identity && !m_known.insert(*identity).second) {
      continue;
    }
    m_pending.push_back({std::move(child), pending.level + 1});
  }
  return true;
}

void TreeWalk::LoadFileNames(const std::string& folder) {
  m_current = folder;
  if (extract::mailbox::IsMaildirTmpFolder(folder)) {
    return; // deliveries not yet finished
  }
  try {
    m_names = GetFilesInFolder(folder, PatternForFolder(folder, m_pattern));
  } catch (const common::Error& error) {
    if (m_trap != nullptr) {
      m_trap->Report(122, error.what(), error.path());
    }
  }
}

void TreeWalk::Report(const common::StatementTrap& trap, int line, const std::string& text,
                      const std::string& path) const {
  if (m_trap != nullptr) {
    trap.Report(line, text, path);
  }
}

} // namespace pw::filelist
