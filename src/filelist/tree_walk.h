// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/file_facts.h"
#include "common/statement_trap.h"

namespace pw::filelist {

/// The files AppendFilesOfTree adds for one folder, with the same rules and
/// in the same order, handed out one at a time as the walk finds them. Only
/// the folders still to be listed, the identities of the folders already
/// seen (they end link loops) and the sorted names of the folder being read
/// are held, never the list of files.
///
/// The window's walk lists every folder first and their files afterwards;
/// this one lists each folder's subfolders and then its files, folder by
/// folder in the same breadth-first order, so the first files come at once.
class TreeWalk {
public:
  /// Walks `folder` (as given, without a trailing separator added) for files
  /// matching `pattern`. Failures are reported as the window's walk reports
  /// them: to `trap` (the caller's procedure) and to the walk's own location;
  /// with no trap the walk is silent (a pass that only counts). When `stop`
  /// is given and becomes true, the walk ends at its next folder or file.
  TreeWalk(const std::string& folder, std::string pattern, const common::StatementTrap* trap,
           const std::atomic<bool>* stop = nullptr);

  /// The next file, its path normalised as the window's rows are; nothing
  /// once the walk is over (or stopped).
  std::optional<std::string> Next();

private:
  struct Pending {
    std::string folder; ///< ends with a separator
    std::size_t level;  ///< 0 for the folder given
  };

  bool Stopped() const { return m_stop != nullptr && m_stop->load(std::memory_order_relaxed); }
  /// Takes the next pending folder: queues its subfolders and, when the
  /// folder is kept, loads its file names. False when none is left.
  bool ReadNextFolder();
  /// Lists the subfolders of `pending` into the queue; false when the folder
  /// leaves the walk (its files are not taken).
  bool QueueSubfolders(const Pending& pending);
  void LoadFileNames(const std::string& folder);
  void Report(const common::StatementTrap& trap, int line, const std::string& text, const std::string& path) const;

  std::string m_pattern;
  const common::StatementTrap* m_trap;
  common::StatementTrap m_walkTrap;
  const std::atomic<bool>* m_stop;
  std::deque<Pending> m_pending;
  std::set<common::FileIdentity> m_known;
  std::size_t m_level = 0;       ///< the level of the folders being listed
  bool m_listingStarted = false; ///< a folder of this level was listed
  std::string m_current;         ///< the folder whose files are handed out, no trailing separator
  std::vector<std::string> m_names;
  std::size_t m_nextName = 0;
};

} // namespace pw::filelist
