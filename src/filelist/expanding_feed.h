// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/statement_trap.h"
#include "filelist/path_feed.h"
#include "filelist/path_list_reader.h"
#include "filelist/shard.h"

namespace pw::filelist {

/// Where the paths of a command-line run come from.
struct FeedSources {
  std::vector<std::string> paths; ///< the PATH arguments, in their order
  std::string listFile;           ///< a list of paths (PathListReader), "-" for standard input; empty: none
  char listSeparator = '\n';      ///< '\0' for a list of NUL-terminated paths
  std::string pattern = "*";      ///< names of the files taken from folders (PatternForExtensions)
  std::optional<Shard> shard;     ///< only the paths of this shard; none: every path
};

/// The paths of `FeedSources` one at a time, exactly as AddFilesAndFolders
/// would list them: the arguments first, then the paths of the list, a
/// folder giving its files (TreeWalk) at its place and anything else taken
/// as given, unchecked. With a shard, each resulting path is kept or left by
/// its own hash (IsInShard), so a folder's files spread over the shards.
///
/// A second walk over the same sources, on its own thread, only counts, so
/// the progress bar shows how many paths were found so far and, once that
/// count is over, the total. It follows the same rules and reports nothing;
/// a list read from standard input or a pipe cannot be read twice, so its
/// paths are known only as the feed reads them. The count ends at its next
/// folder or file when the feed is destroyed.
///
/// Next() reports the failures of the walk through common::ErrorReport (the
/// trap given) and belongs to one thread at a time; FoundSoFar() and
/// TotalKnown() may be called from any thread.
class ExpandingFeed final : public PathFeed {
public:
  /// Opens the list, when there is one; throws common::Error naming it when
  /// it cannot be opened. Starts the count.
  ExpandingFeed(FeedSources sources, common::StatementTrap trap);
  ~ExpandingFeed() override;
  ExpandingFeed(const ExpandingFeed&) = delete;
  ExpandingFeed& operator=(const ExpandingFeed&) = delete;

  std::optional<std::string> Next() override;
  std::uint64_t FoundSoFar() const override;
  bool TotalKnown() const override;

  class Expansion;

private:
  void Count(bool listCanBeReread);

  FeedSources m_sources;
  common::StatementTrap m_trap;
  std::unique_ptr<PathListReader> m_list;
  std::unique_ptr<Expansion> m_expansion;
  std::atomic<std::uint64_t> m_handedOut{0};
  std::atomic<bool> m_exhausted{false};
  std::atomic<std::uint64_t> m_counted{0};
  std::atomic<bool> m_countComplete{false};
  std::atomic<bool> m_stopCount{false};
  std::thread m_counter;
};

} // namespace pw::filelist
