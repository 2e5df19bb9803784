// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Driving a SkeletonBuilder the way the file reader does, and watching
// what it gives its sink; for the skeleton's tests and its fuzz target.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "extract/mime/message_skeleton.h"

namespace pw::test {

/// A LongRunSink that keeps every run it is given.
struct RecordingRunSink : extract::mime::LongRunSink {
  struct Run {
    std::uint64_t start = 0;
    std::string bytes;
    std::uint64_t textEnd = 0;
    std::uint64_t end = 0;
  };
  void Begin(std::uint64_t start) override { runs.push_back({start, {}, 0, 0}); }
  void Bytes(std::string_view bytes) override { runs.back().bytes.append(bytes); }
  void End(std::uint64_t textEnd, std::uint64_t end) override {
    runs.back().textEnd = textEnd;
    runs.back().end = end;
  }
  std::vector<Run> runs;
};

/// Feeds `text` to `builder` in pieces of whole lines, each cut at the
/// first line end after about `piece` bytes, as the file reader does.
inline void FeedInLinePieces(extract::mime::SkeletonBuilder& builder, std::string_view text, std::size_t piece) {
  for (std::size_t at = 0; at < text.size();) {
    const auto cut = text.find('\n', std::min(text.size() - 1, at + piece));
    const std::size_t next = cut == std::string_view::npos ? text.size() : cut + 1;
    builder.Feed(text.substr(at, next - at));
    at = next;
  }
}

} // namespace pw::test
