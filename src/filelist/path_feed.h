// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pw::filelist {

/// The message paths of a command-line run, handed out one at a time as
/// they are found, so a run over millions of files never holds the whole
/// list. Not for use by two threads at once.
class PathFeed {
public:
  virtual ~PathFeed() = default;

  /// The next path, or nothing once every path was handed out.
  virtual std::optional<std::string> Next() = 0;

  /// How many paths the run will have been given when the feed is
  /// exhausted, as far as known now (for the progress bar): a lower bound
  /// until TotalKnown().
  virtual std::uint64_t FoundSoFar() const = 0;

  /// True once FoundSoFar() is the final count.
  virtual bool TotalKnown() const = 0;
};

/// A feed over paths already in memory (tests, and callers that have a
/// short list).
class ListFeed final : public PathFeed {
public:
  explicit ListFeed(std::vector<std::string> paths) : m_paths(std::move(paths)) {}

  std::optional<std::string> Next() override {
    if (m_next >= m_paths.size()) {
      return std::nullopt;
    }
    return m_paths[m_next++];
  }
  std::uint64_t FoundSoFar() const override { return m_paths.size(); }
  bool TotalKnown() const override { return true; }

private:
  std::vector<std::string> m_paths;
  std::size_t m_next = 0;
};

} // namespace pw::filelist
