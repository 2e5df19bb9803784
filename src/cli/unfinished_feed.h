// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "extract/resume.h"
#include "filelist/path_feed.h"

namespace pw::cli {

/// The paths of another feed that an earlier run did not finish (--resume):
/// a file its manifest records as done, with the size and time it has now,
/// is passed over.
class UnfinishedFeed final : public filelist::PathFeed {
public:
  /// `done` must outlive the feed.
  UnfinishedFeed(std::unique_ptr<filelist::PathFeed> inner, const extract::ResumeState& done)
      : m_inner(std::move(inner)), m_done(done) {}

  std::optional<std::string> Next() override {
    while (auto path = m_inner->Next()) {
      if (!m_done.IsDone(*path)) {
        return path;
      }
      ++m_passedOver;
    }
    return std::nullopt;
  }
  /// The inner feed's count less the files passed over so far; files not
  /// looked at yet may still be passed over, so the run may end short of it.
  std::uint64_t FoundSoFar() const override {
    const std::uint64_t found = m_inner->FoundSoFar();
    return found > m_passedOver ? found - m_passedOver : 0;
  }
  bool TotalKnown() const override { return m_inner->TotalKnown(); }

  /// Files passed over as done so far.
  std::uint64_t passedOver() const { return m_passedOver; }

private:
  std::unique_ptr<filelist::PathFeed> m_inner;
  const extract::ResumeState& m_done;
  std::uint64_t m_passedOver = 0;
};

} // namespace pw::cli
