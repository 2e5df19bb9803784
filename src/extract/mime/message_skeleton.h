// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A large message file with the inside of its long Base64 bodies left out,
// for the parser: it then reads the structure, not the megabytes. Offsets in
// the skeleton translate back to offsets in the file. Private to
// src/extract.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pw::extract::mime {

/// Gets the bytes of each long Base64 run as the file is read, in order, so
/// they can be decoded while they are at hand. A run is a stretch of whole
/// lines that hold only Base64 body text (see FirstStrayByte).
class LongRunSink {
public:
  virtual ~LongRunSink() = default;
  /// A long run begins at file offset `start` (the start of its first line).
  virtual void Begin(std::uint64_t start) = 0;
  /// The run's next bytes.
  virtual void Bytes(std::string_view bytes) = 0;
  /// The run ends: its last line's text ends at `textEnd`, its line break
  /// at `end`.
  virtual void End(std::uint64_t textEnd, std::uint64_t end) = 0;
};

/// The text the parser reads and how its offsets map onto the file.
struct MessageSkeleton {
  /// From skeleton offset `at` on, the text continues the file at `fileOffset`.
  struct Join {
    std::uint64_t at = 0;
    std::uint64_t fileOffset = 0;
  };

  /// The file's bytes, less every line of a long run but its first and its
  /// last: what is left still parses to the same structure.
  std::string text;
  /// Sorted by `at`; the first is at 0.
  std::vector<Join> joins;

  /// The file offset of skeleton offset `at`. At a join, the offset after
  /// the left-out lines, so a span that ends there takes them in.
  std::uint64_t FileOffset(std::uint64_t at) const;
};

/// Shortest run whose inner lines are left out. Shorter ones stay whole.
inline constexpr std::size_t kLongRunBytes = 64 * 1024;

/// Builds a skeleton from the lines of a file, fed in order.
class SkeletonBuilder {
public:
  /// `firstOffset`: the file offset of the first byte fed. `maxText`: the
  /// most skeleton text kept; past it, the builder gives up. `sink` (may be
  /// null, must outlive the builder) gets the long runs. `longRunBytes`:
  /// the shortest run taken for long.
  SkeletonBuilder(std::uint64_t firstOffset, std::size_t maxText, LongRunSink* sink,
                  std::size_t longRunBytes = kLongRunBytes);

  /// Feeds whole lines: `lines` ends with a line feed, except for the last
  /// piece of the file. `continuesLine`: the first line of `lines` began in
  /// an earlier piece (a line longer than the reading buffer).
  void Feed(std::string_view lines, bool continuesLine = false);

  /// The skeleton of everything fed, or nothing when it grew past `maxText`
  /// (the sink then saw a run begin that never ends: drop what it made).
  std::optional<MessageSkeleton> Finish();

  /// True once the skeleton grew past `maxText`: feeding more is useless.
  bool GaveUp() const { return m_tooLarge; }

private:
  /// Takes whole lines of Base64 body text into the current run, which
  /// begins here if none is open.
  void FeedRunLines(std::string_view lines);
  /// Appends `bytes` to the skeleton text, or gives up when the text would
  /// grow past `maxText`.
  void AppendToText(std::string_view bytes);
  void EndRun();
  void Advance(std::size_t bytes) { m_offset += bytes; }

  std::uint64_t m_offset;
  std::size_t m_maxText;
  LongRunSink* m_sink;
  std::size_t m_longRunBytes;
  MessageSkeleton m_skeleton;
  bool m_tooLarge = false;

  bool m_inRun = false;
  bool m_longRun = false;
  std::uint64_t m_runStart = 0;
  std::uint64_t m_firstLineEnd = 0; ///< of a long run, whose first line is kept
  std::string m_pending;            ///< a run's bytes while it is still short
  std::string m_lastLine;           ///< a long run's latest whole line
  std::uint64_t m_lastLineStart = 0;
};

/// Reads the file `fd` from `skip` to its end, then `appended` (a line
/// break the file lacks), into a skeleton, giving long runs to `sink` (may
/// be null). Nothing when the skeleton would hold more than `maxText`
/// bytes. Throws common::ErrnoError naming `path` when the file cannot be
/// read.
std::optional<MessageSkeleton> ReadSkeleton(int fd, std::uint64_t skip, std::string_view appended, std::size_t maxText,
                                            LongRunSink* sink, const std::string& path);

} // namespace pw::extract::mime
