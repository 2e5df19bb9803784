// SPDX-License-Identifier: GPL-3.0-or-later
#include "filelist/expanding_feed.h"

#include <algorithm>
#include <utility>

#include "common/error.h"
#include "filelist/drop.h"
#include "filelist/tree_walk.h"

namespace pw::filelist {

/// One pass over the sources: the arguments, then the list, each folder
/// walked at its place, the shard applied to every path.
class ExpandingFeed::Expansion {
public:
  /// `list` (may be null) must outlive the expansion. With no `trap` the
  /// pass is silent; `stop` (may be null) ends it early.
  Expansion(const FeedSources& sources, PathListReader* list, const common::StatementTrap* trap,
            const std::atomic<bool>* stop)
      : m_sources(sources), m_list(list), m_trap(trap), m_stop(stop) {}

  std::optional<std::string> Next() {
    for (;;) {
      if (m_stop != nullptr && m_stop->load(std::memory_order_relaxed)) {
        m_complete = false;
        return std::nullopt;
      }
      std::optional<std::string> path;
      if (m_walk) {
        path = m_walk->Next();
        if (!path) {
          m_walk.reset();
          continue;
        }
      } else {
        std::optional<std::string> entry = NextEntry();
        if (!entry) {
          return std::nullopt;
        }
        if (IsDroppedFolder(*entry)) {
          m_walk.emplace(*entry, m_sources.pattern, m_trap, m_stop);
          continue;
        }
        path = std::move(entry);
      }
      if (!m_sources.shard || IsInShard(*path, *m_sources.shard)) {
        return path;
      }
    }
  }

  /// False when the pass was stopped or the list could not be read to its end.
  bool complete() const { return m_complete; }

private:
  std::optional<std::string> NextEntry() {
    if (m_nextArgument < m_sources.paths.size()) {
      return m_sources.paths[m_nextArgument++];
    }
    if (m_list == nullptr) {
      return std::nullopt;
    }
    try {
      return m_list->Next();
    } catch (const common::Error& error) {
      if (m_trap != nullptr) {
        m_trap->Report(111, error.what(), error.path());
      }
      m_list = nullptr;
      m_complete = false;
      return std::nullopt;
    }
  }

  const FeedSources& m_sources;
  PathListReader* m_list;
  const common::StatementTrap* m_trap;
  const std::atomic<bool>* m_stop;
  std::size_t m_nextArgument = 0;
  std::optional<TreeWalk> m_walk;
  bool m_complete = true;
};

ExpandingFeed::ExpandingFeed(FeedSources sources, common::StatementTrap trap)
    : m_sources(std::move(sources)), m_trap(std::move(trap)) {
  if (!m_sources.listFile.empty()) {
    m_list = std::make_unique<PathListReader>(m_sources.listFile, m_sources.listSeparator);
  }
  m_expansion = std::make_unique<Expansion>(m_sources, m_list.get(), &m_trap, nullptr);
  // Standard input and pipes give their bytes once, to the feed; a list
  // file can be opened a second time for the count.
  const bool listCanBeReread = !m_list || (m_sources.listFile != "-" && m_list->IsRegularFile());
  m_counter = std::thread([this, listCanBeReread] { Count(listCanBeReread); });
}

ExpandingFeed::~ExpandingFeed() {
  m_stopCount.store(true);
  m_counter.join();
}

std::optional<std::string> ExpandingFeed::Next() {
  if (m_exhausted.load()) {
    return std::nullopt;
  }
  std::optional<std::string> path = m_expansion->Next();
  if (path) {
    m_handedOut.fetch_add(1);
  } else {
    m_exhausted.store(true);
  }
  return path;
}

std::uint64_t ExpandingFeed::FoundSoFar() const {
  const std::uint64_t handedOut = m_handedOut.load();
  if (m_exhausted.load()) {
    return handedOut;
  }
  return std::max(handedOut, m_counted.load());
}

bool ExpandingFeed::TotalKnown() const { return m_exhausted.load() || m_countComplete.load(); }

void ExpandingFeed::Count(bool listCanBeReread) {
  try {
    std::unique_ptr<PathListReader> list;
    if (m_list && listCanBeReread) {
      list = std::make_unique<PathListReader>(m_sources.listFile, m_sources.listSeparator);
    }
    Expansion expansion(m_sources, list.get(), nullptr, &m_stopCount);
    while (expansion.Next()) {
      m_counted.fetch_add(1, std::memory_order_relaxed);
    }
    m_countComplete.store(expansion.complete() && (!m_list || list != nullptr));
  } catch (...) {
    // The count only informs the progress bar: without it, the total is
    // known when the feed ends.
  }
}

} // namespace pw::filelist
