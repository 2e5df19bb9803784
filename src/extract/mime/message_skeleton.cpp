// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mime/message_skeleton.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/error.h"
#include "common/file_io.h"
#include "extract/mime/base64_lines.h"

namespace pw::extract::mime {

namespace {

/// Lines longer than this are never taken for Base64 body text (mail lines
/// stop at 998 characters), so a run always has many lines.
constexpr std::size_t kLongestBodyLine = 4096;

/// Bytes read from the file at a time.
constexpr std::size_t kReadBytes = 128 * 1024;

// Finds the start of the line holding `at`: just past the last line feed before it, or `begin`
// when there is none, so `begin` must itself start a line.
const char* StartOfLine(const char* begin, const char* at) {
  const void* newline = ::memrchr(begin, '\n', static_cast<std::size_t>(at - begin));
  return newline != nullptr ? static_cast<const char*>(newline) + 1 : begin;
}

// Returns one past the line feed that ends the line at `at`, or `end` when the piece's last line
// is unfinished.
const char* EndOfLine(const char* at, const char* end) {
  const void* newline = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
  return newline != nullptr ? static_cast<const char*>(newline) + 1 : end;
}

/// The start of the first line in [begin, end) longer than
/// kLongestBodyLine, or `end`. `begin` starts a line.
const char* FirstOverlongLine(const char* begin, const char* end) {
  const char* line = begin;
  // Each step looks only at the next kLongestBodyLine bytes; a line whose feed lies beyond them is
  // overlong. Once fewer bytes than that remain, no line there can be overlong, so the loop stops
  // and returns `end`.
  while (static_cast<std::size_t>(end - line) > kLongestBodyLine) {
    const void* newline = ::memrchr(line, '\n', kLongestBodyLine);
    if (newline == nullptr) {
      return line;
    }
    line = static_cast<const char*>(newline) + 1;
  }
  return end;
}

std::string_view LastLine(std::string_view lines) {
  // Drops the final byte, the line feed that ends the last line, before searching, so that feed is
  // not taken as the break before it. For "AA\nBB\n" this gives "BB\n".
  const auto newline = lines.substr(0, lines.size() - 1).rfind('\n');
  return newline == std::string_view::npos ? lines : lines.substr(newline + 1);
}

std::size_t LineBreakBytes(std::string_view line) {
  // CR LF counts as two bytes, a lone LF as one, and an unfinished line as none.
  if (line.ends_with("\r\n")) {
    return 2;
  }
  return line.ends_with('\n') ? 1 : 0;
}

} // namespace

std::uint64_t MessageSkeleton::FileOffset(std::uint64_t at) const {
  // The join that governs `at` is the last one whose `at` is not above it. With joins {0,100} and
  // {500,90000}, offset 499 maps to 599 and offset 600 maps to 90100.
  auto after = std::upper_bound(joins.begin(), joins.end(), at,
                                [](std::uint64_t offset, const Join& join) { return offset < join.at; });
  if (after == joins.begin()) {
    return at;
  }
  const Join& join = *std::prev(after);
  return join.fileOffset + (at - join.at);
}

SkeletonBuilder::SkeletonBuilder(std::uint64_t firstOffset, std::size_t maxText, LongRunSink* sink,
                                 std::size_t longRunBytes)
    : m_offset(firstOffset), m_maxText(maxText), m_sink(sink), m_longRunBytes(longRunBytes) {
  // The first join maps skeleton offset 0 to the first byte fed, so skipped leading bytes shift
  // every offset.
  m_skeleton.joins.push_back({0, firstOffset});
}

void SkeletonBuilder::Feed(std::string_view lines, bool continuesLine) {
  if (m_tooLarge) {
    return;
  }
  const char* p = lines.data();
  const char* const end = p + lines.size();
  // A continued line overran the read buffer, so it is never Base64 body text: it ends any open
  // run and is kept whole.
  if (continuesLine && p != end) {
    const char* lineEnd = EndOfLine(p, end);
    EndRun();
    AppendToText(std::string_view(p, static_cast<std::size_t>(lineEnd - p)));
    Advance(static_cast<std::size_t>(lineEnd - p));
    p = lineEnd;
  }
  while (p != end && !m_tooLarge) {
    const char* stray = FirstStrayByte(p, end);
    // A run can stretch only up to the start of the line that holds a stray byte, and it is cut
    // shorter at the first overlong line.
    const char* runEnd = FirstOverlongLine(p, stray == end ? end : StartOfLine(p, stray));
    if (runEnd != p) {
      FeedRunLines(std::string_view(p, static_cast<std::size_t>(runEnd - p)));
    }
    if (runEnd == end) {
      break;
    }
    const char* lineEnd = EndOfLine(runEnd, end);
    // The line that stopped the run is kept verbatim, and scanning resumes after it.
    EndRun();
    AppendToText(std::string_view(runEnd, static_cast<std::size_t>(lineEnd - runEnd)));
    Advance(static_cast<std::size_t>(lineEnd - runEnd));
    p = lineEnd;
  }
}

void SkeletonBuilder::FeedRunLines(std::string_view lines) {
  if (!m_inRun) {
    m_inRun = true;
    m_longRun = false;
    m_runStart = m_offset;
    m_pending.clear();
  }
  // While the run is shorter than m_longRunBytes it is held back, so a run that stays short goes
  // into the text whole.
  if (!m_longRun && m_pending.size() + lines.size() < m_longRunBytes) {
    m_pending.append(lines);
    Advance(lines.size());
    return;
  }
  if (!m_longRun) {
    // Long enough now: its first line stays, the lines after it go to the
    // sink only, up to its last line, which stays too (EndRun).
    m_longRun = true;
    const std::string_view first = m_pending.empty() ? lines : std::string_view(m_pending);
    const auto newline = first.find('\n');
    const std::string_view firstLine = first.substr(0, newline == std::string_view::npos ? first.size() : newline + 1);
    AppendToText(firstLine);
    m_firstLineEnd = m_runStart + firstLine.size();
    if (m_sink != nullptr) {
      m_sink->Begin(m_runStart);
      // The pending bytes, first line included, go to the sink, so it sees the run from its first
      // byte.
      m_sink->Bytes(m_pending);
    }
    m_pending.clear();
  }
  if (m_sink != nullptr) {
    m_sink->Bytes(lines);
  }
  const std::string_view last = LastLine(lines);
  // The latest line is remembered so that EndRun can keep the run's real last line, whichever
  // piece it came in.
  m_lastLine.assign(last);
  m_lastLineStart = m_offset + (lines.size() - last.size());
  Advance(lines.size());
}

void SkeletonBuilder::AppendToText(std::string_view bytes) {
  if (m_tooLarge) {
    return;
  }
  if (m_skeleton.text.size() + bytes.size() > m_maxText) {
    m_tooLarge = true;
    // Giving up drops the skeleton and the pending memory for good; every later call returns
    // early.
    m_skeleton = {};
    m_pending = std::string();
    return;
  }
  m_skeleton.text.append(bytes);
}

void SkeletonBuilder::EndRun() {
  if (!m_inRun || m_tooLarge) {
    return;
  }
  m_inRun = false;
  if (!m_longRun) {
    AppendToText(m_pending);
    m_pending.clear();
    return;
  }
  if (m_lastLineStart >= m_firstLineEnd) { // not the first line itself
    // A join is added only when lines were left out between the first and last lines; it maps the
    // last line's skeleton position to its file offset.
    if (m_lastLineStart > m_firstLineEnd && !m_tooLarge) {
      m_skeleton.joins.push_back({m_skeleton.text.size(), m_lastLineStart});
    }
    AppendToText(m_lastLine);
  }
  if (m_sink != nullptr) {
    const std::uint64_t end = m_lastLineStart + m_lastLine.size();
    // `textEnd` excludes the line break, which can be CR LF, LF or none at the file's end.
    m_sink->End(end - LineBreakBytes(m_lastLine), end);
  }
}

std::optional<MessageSkeleton> SkeletonBuilder::Finish() {
  EndRun();
  if (m_tooLarge) {
    return std::nullopt;
  }
  return std::move(m_skeleton);
}

std::optional<MessageSkeleton> ReadSkeleton(int fd, std::uint64_t skip, std::string_view appended, std::size_t maxText,
                                            LongRunSink* sink, const std::string& path) {
  SkeletonBuilder builder(skip, maxText, sink);
  // The extra room lets the final piece take `appended` in place.
  auto buffer = std::make_unique_for_overwrite<char[]>(kReadBytes + appended.size());
  char* const data = buffer.get();
  std::size_t have = 0;
  std::uint64_t at = skip;
  bool continuesLine = false;
  for (;;) {
    const ssize_t got = common::PreadAll(fd, data + have, kReadBytes - have, static_cast<off_t>(at));
    if (got < 0) {
      throw common::ErrnoError("Cannot read", path);
    }
    // At end of file, the carried-over partial line plus `appended` is the last piece.
    if (got == 0) {
      std::memcpy(data + have, appended.data(), appended.size());
      builder.Feed(std::string_view(data, have + appended.size()), continuesLine);
      break;
    }
    at += static_cast<std::uint64_t>(got);
    have += static_cast<std::size_t>(got);
    const void* newline = ::memrchr(data, '\n', have);
    if (newline == nullptr) {
      if (have == kReadBytes) {
        // One line fills the buffer: no Base64 line, so it is simply kept.
        builder.Feed(std::string_view(data, have), continuesLine);
        continuesLine = true;
        have = 0;
      }
      continue;
    }
    // Only whole lines are fed; the unfinished tail moves to the buffer's front and is completed
    // by the next read.
    const auto whole = static_cast<std::size_t>(static_cast<const char*>(newline) - data) + 1;
    builder.Feed(std::string_view(data, whole), continuesLine);
    continuesLine = false;
    std::memmove(data, data + whole, have - whole);
    have -= whole;
    // Reading stops as soon as the builder gives up, without reading the rest of the file.
    if (builder.GaveUp()) {
      return std::nullopt;
    }
  }
  return builder.Finish();
}

} // namespace pw::extract::mime
