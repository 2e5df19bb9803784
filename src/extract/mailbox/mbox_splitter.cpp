// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mailbox/mbox_splitter.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "extract/mailbox/mbox_separator.h"

namespace pw::extract::mailbox {

namespace {

/// Bytes kept from one block to the next: the look-behind for the empty
/// line before "From " and the most a separator needs to be judged.
constexpr std::size_t kLookBehind = 3;
// The buffer holds this much beyond one block. That room is enough for the bytes Refill keeps from
// the previous block: the look-behind, a From line of the longest accepted length and a header
// name, plus a small margin.
constexpr std::size_t kCarry = kLookBehind + kMaxFromLine + kMaxHeaderName + 8;

// The needle begins with the line break, so only a "From " at the start of a line is found. The
// index just past the '\n' is where "From " begins.
constexpr std::string_view kNewlineFrom = "\nFrom ";

/// Larger blocks gain nothing and would only take memory.
constexpr std::size_t kMaxBlockSize = std::size_t{1} << 30;

bool IsBlank(char c) { return c == '\n' || c == '\r' || c == ' ' || c == '\t'; }

} // namespace

MboxSplitter::MboxSplitter(ByteSource& source, std::size_t blockSize)
    : m_source(source), m_blockSize(std::clamp<std::size_t>(blockSize, 1, kMaxBlockSize)),
      m_capacity(m_blockSize + kCarry), m_buffer(std::make_unique_for_overwrite<char[]>(m_capacity)) {}

// A found separator closes the piece before it at the separator's start, which leaves the empty
// line out. The next piece then starts at the separator's body. With no separator left, the rest
// of the file is the last piece. The loop goes on while Piece gives nothing. For example, a
// separator at offset 0 makes an empty prefix piece, which is skipped.
std::optional<MboxEntry> MboxSplitter::Next() {
  while (!m_done) {
    const std::optional<Separator> separator = FindSeparator();
    std::optional<MboxEntry> entry;
    if (separator) {
      entry = Piece(m_pieceStart, separator->start);
      m_pieceStart = separator->bodyStart;
      ++m_separators;
    } else {
      m_done = true;
      entry = Piece(m_pieceStart, EndWithoutFinalEmptyLine());
    }
    if (entry) {
      return entry;
    }
  }
  return std::nullopt;
}

std::optional<MboxEntry> MboxSplitter::Piece(std::uint64_t start, std::uint64_t end) {
  // m_separators is raised only after Piece returns, so the piece before the first separator sees
  // 0 and is handled as the prefix.
  if (m_separators > 0) {
    return MboxEntry{MboxEntry::Kind::Message, m_separators, start, end - start};
  }
  NotePrefixBytes(end);
  if (m_prefixBlank) {
    return std::nullopt;
  }
  return MboxEntry{MboxEntry::Kind::Prefix, 0, start, end - start};
}

// The checks stay inside the current piece. A piece ending "body\n\n" loses its last '\n', and one
// ending "body\n\r\n" loses "\r\n", so in both cases the message ends "body\n".
std::uint64_t MboxSplitter::EndWithoutFinalEmptyLine() const {
  const std::uint64_t end = m_base + m_size;
  const std::uint64_t length = end - m_pieceStart;
  if (length >= 2 && At(end - 1) == '\n' && At(end - 2) == '\n') {
    return end - 1;
  }
  if (length >= 3 && At(end - 1) == '\n' && At(end - 2) == '\r' && At(end - 3) == '\n') {
    return end - 2;
  }
  return end;
}

std::optional<MboxSplitter::Separator> MboxSplitter::JudgeAt(std::size_t p, bool* needMore) const {
  *needMore = false;
  const std::uint64_t from = m_base + p;
  Separator separator;
  // JudgeAt is called only at offset 0 or just after a '\n'. So from == 1 means offset 0 holds a
  // '\n', an empty first line, and the separator takes that line in.
  if (from == 0 || from == 1) {
    separator.start = 0; // the file's start, or an empty first line
  } else if (m_buffer[p - 2] == '\n') {
    separator.start = from - 1;
  } else if (m_buffer[p - 2] == '\r' && (from == 2 || m_buffer[p - 3] == '\n')) {
    separator.start = from - 2;
  } else {
    return std::nullopt;
  }
  std::size_t body = 0;
  switch (JudgeFromLine(std::string_view(m_buffer.get() + p, m_size - p), m_atEnd, &body)) {
  case LineVerdict::Yes:
    // body is counted from p, so adding it to the file offset from gives the file offset of the
    // first header byte.
    separator.bodyStart = from + body;
    return separator;
  case LineVerdict::NeedMore:
    *needMore = true;
    return std::nullopt;
  case LineVerdict::No:
    break;
  }
  return std::nullopt;
}

std::optional<MboxSplitter::Separator> MboxSplitter::FindSeparator() {
  // The first call loads the first block before anything is judged.
  if (m_size == 0 && !m_atEnd) {
    Refill(m_base);
  }
  for (;;) {
    bool needMore = false;
    // A "From " at the very start has no '\n' before it, so the "\nFrom " search cannot find it.
    // It is judged once here, with more bytes read for as long as the verdict is NeedMore.
    if (!m_startChecked) {
      const std::optional<Separator> first = JudgeAt(0, &needMore);
      if (needMore) {
        Refill(m_base);
        continue;
      }
      m_startChecked = true;
      if (first) {
        m_scan = first->bodyStart;
        return first;
      }
      continue;
    }
    const std::size_t from = static_cast<std::size_t>(m_scan - m_base);
    const void* hit = ::memmem(m_buffer.get() + from, m_size - from, kNewlineFrom.data(), kNewlineFrom.size());
    if (hit == nullptr) {
      if (m_atEnd) {
        return std::nullopt;
      }
      // A "\nFrom" cut by the end of the block is searched again with the next.
      const std::size_t partial = kNewlineFrom.size() - 1;
      // With no hit, the last five bytes are searched again after the refill, since a "\nFrom" may
      // be cut there. For example, with m_size 100 and from 10, the scan goes on at m_base + 95.
      m_scan = m_base + std::max(from, m_size > partial ? m_size - partial : 0);
      Refill(m_scan);
      continue;
    }
    const std::size_t p = static_cast<std::size_t>(static_cast<const char*>(hit) - m_buffer.get()) + 1;
    const std::optional<Separator> separator = JudgeAt(p, &needMore);
    if (needMore) {
      // The scan restarts at the '\n', so the same hit is found and judged again with more bytes.
      // Refill also keeps kLookBehind bytes before it for the empty-line test.
      m_scan = m_base + p - 1;
      Refill(m_scan);
      continue;
    }
    if (separator) {
      m_scan = separator->bodyStart;
      return separator;
    }
    // Not a separator: the search goes on past this line start, so the "From " line stays in the
    // current message.
    m_scan = m_base + p;
  }
}

void MboxSplitter::Refill(std::uint64_t keepFrom) {
  // Keep a few bytes before too: the empty line before a "From " line.
  keepFrom = std::max(m_base, keepFrom >= kLookBehind ? keepFrom - kLookBehind : 0);
  // Bytes about to be dropped are checked for the blank-prefix test now, because they cannot be
  // looked at later.
  NotePrefixBytes(keepFrom);
  const std::size_t drop = static_cast<std::size_t>(keepFrom - m_base);
  if (drop > 0) {
    std::memmove(m_buffer.get(), m_buffer.get() + drop, m_size - drop);
    m_size -= drop;
    m_base = keepFrom;
  }
  const std::size_t room = std::min(m_blockSize, m_capacity - m_size);
  const std::size_t got = m_source.Read(m_buffer.get() + m_size, room);
  m_size += got;
  // A read that returns zero bytes is taken as the end of the source.
  if (got == 0) {
    m_atEnd = true;
  }
}

void MboxSplitter::NotePrefixBytes(std::uint64_t limit) {
  // After the first separator, or once a non-blank byte has been seen, there is nothing more to
  // learn. m_prefixCheckedTo lets each byte be looked at only once across calls.
  if (m_separators > 0 || !m_prefixBlank) {
    return;
  }
  const std::uint64_t end = std::min(limit, m_base + m_size);
  for (std::uint64_t at = std::max(m_prefixCheckedTo, m_base); at < end; ++at) {
    if (!IsBlank(At(at))) {
      m_prefixBlank = false;
      return;
    }
  }
  m_prefixCheckedTo = std::max(m_prefixCheckedTo, end);
}

} // namespace pw::extract::mailbox
