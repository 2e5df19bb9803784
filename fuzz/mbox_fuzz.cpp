// SPDX-License-Identifier: GPL-3.0-or-later
// The streamed mbox splitter against a plain whole-text reading of the same
// separator rules, at a block size the input chooses (so block borders fall
// everywhere), and the ">From " unescaper fed in pieces against a
// line-by-line reading.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extract/mailbox/from_unescaper.h"
#include "extract/mailbox/mail_kind.h"
#include "extract/mailbox/mbox_separator.h"
#include "extract/mailbox/mbox_splitter.h"
#include "fuzz/fuzz_check.h"

using namespace pw::extract::mailbox;
using pw::fuzz::Check;

namespace {

bool IsBlank(char c) { return c == '\n' || c == '\r' || c == ' ' || c == '\t'; }

/// "Name:" or "Name :" with the colon within kMaxHeaderName bytes.
bool StartsHeaderLine(std::string_view text, std::size_t h) {
  // Takes the first colon at or after h, even one past a line break, and accepts it only if
  // printable non-space ASCII comes first, then optional spaces or tabs. For example, "Subject :
  // x" reaches the colon after skipping one space, so it is true; "Su bject:" stops at 'b' and is
  // false.
  const auto colon = text.find(':', h);
  if (colon == std::string_view::npos || colon == h || colon - h >= kMaxHeaderName) {
    return false;
  }
  std::size_t at = h;
  while (at < colon && text[at] >= 33 && text[at] <= 126) {
    ++at;
  }
  if (at == h) {
    return false;
  }
  while (at < colon && (text[at] == ' ' || text[at] == '\t')) {
    ++at;
  }
  return at == colon;
}

// Drops the last line break when the text ends in an empty line, so that line is left out. For
// example, "x\n\n" at start 0 gives 3 and keeps "x\n"; the length checks keep the trailing bytes
// inside the region that begins at start.
std::uint64_t WithoutFinalEmptyLine(std::string_view text, std::uint64_t start) {
  const std::uint64_t end = text.size();
  if (end - start >= 2 && text.ends_with("\n\n")) {
    return end - 1;
  }
  if (end - start >= 3 && text.ends_with("\n\r\n")) {
    return end - 2;
  }
  return end;
}

// First collects every separator, then builds the prefix and the numbered messages from the spans
// between them.
std::vector<MboxEntry> Reference(std::string_view text) {
  struct Separator {
    std::uint64_t start, body;
  };
  std::vector<Separator> separators;
  std::size_t previousLine = 0;
  for (std::size_t line = 0; line < text.size();) {
    const std::size_t lineEnd = text.find('\n', line);
    const bool afterEmpty =
        line == 0 || line - 1 == previousLine || (line - 1 - previousLine == 1 && text[previousLine] == '\r');
    if (afterEmpty && text.substr(line).starts_with("From ") && lineEnd != std::string_view::npos &&
        lineEnd - line + 1 <= kMaxFromLine && StartsHeaderLine(text, lineEnd + 1)) {
      // The separator starts at the empty line before it, so that line belongs to neither
      // neighbouring message. Only a From line at the very start has none.
      separators.push_back({line == 0 ? 0 : previousLine, lineEnd + 1});
    }
    if (lineEnd == std::string_view::npos) {
      break;
    }
    previousLine = line;
    line = lineEnd + 1;
  }
  std::vector<MboxEntry> entries;
  const std::uint64_t prefixEnd = separators.empty() ? WithoutFinalEmptyLine(text, 0) : separators[0].start;
  // A prefix made only of blank bytes gives no entry.
  for (std::uint64_t at = 0; at < prefixEnd; ++at) {
    if (!IsBlank(text[at])) {
      entries.push_back({MboxEntry::Kind::Prefix, 0, 0, prefixEnd});
      break;
    }
  }
  for (std::size_t i = 0; i < separators.size(); ++i) {
    const std::uint64_t start = separators[i].body;
    const std::uint64_t end = i + 1 < separators.size() ? separators[i + 1].start : WithoutFinalEmptyLine(text, start);
    // Messages are numbered from 1, and 0 is kept for the prefix.
    entries.push_back({MboxEntry::Kind::Message, i + 1, start, end - start});
  }
  return entries;
}

std::string UnescapeByLines(std::string_view text) {
  std::string out;
  for (std::size_t line = 0; line < text.size();) {
    // Line end includes its '\n'. When no '\n' remains, min turns npos into the last byte; for
    // example, "ab" gives end 2.
    const std::size_t end = std::min(text.find('\n', line), text.size() - 1) + 1;
    std::string_view current = text.substr(line, end - line);
    const std::size_t quotes = current.find_first_not_of('>');
    // Removes one '>' only from lines made of one or more '>' followed by "From ". A bare "From "
    // line stays as it is.
    if (quotes != 0 && quotes != std::string_view::npos && current.substr(quotes).starts_with("From ")) {
      current.remove_prefix(1);
    }
    out += current;
    line = end;
  }
  return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  // Input bytes below 200 pick 1 to 64 bytes per block; for example, 130 gives 130 % 64 + 1 = 3.
  // Higher bytes use the default.
  const std::size_t blockSize = data[0] < 200 ? data[0] % 64 + 1 : MboxSplitter::kDefaultBlockSize;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  MemorySource source(text);
  MboxSplitter splitter(source, blockSize);
  std::vector<MboxEntry> entries;
  while (const auto entry = splitter.Next()) {
    entries.push_back(*entry);
  }
  // Once the splitter is done, a further call must stay empty.
  Check(!splitter.Next(), __LINE__);
  Check(entries == Reference(text), __LINE__);

  // In order, inside the text, not overlapping; what lies between two
  // entries is one separator: an optional empty line and a From line.
  std::uint64_t end = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const MboxEntry& entry = entries[i];
    Check(entry.offset >= end && entry.offset + entry.length <= text.size(), __LINE__);
    Check((entry.kind == MboxEntry::Kind::Prefix) == (entry.number == 0), __LINE__);
    Check(entry.kind == MboxEntry::Kind::Message || i == 0, __LINE__);
    if (entry.kind == MboxEntry::Kind::Message) {
      std::string_view gap = text.substr(end, entry.offset - end);
      if (i == 0) {
        // Before the first message there may be a blank prefix that Reference gave no entry for.
        while (!gap.starts_with("From ") && !gap.empty() && IsBlank(gap[0])) {
          gap.remove_prefix(1); // a blank prefix, skipped
        }
      } else if (gap.starts_with("\r\n")) {
        gap.remove_prefix(2);
      } else if (gap.starts_with("\n")) {
        gap.remove_prefix(1);
      }
      // What remains must be exactly one From line, whose only '\n' is its last byte.
      Check(gap.starts_with("From ") && gap.ends_with('\n') && gap.find('\n') == gap.size() - 1, __LINE__);
      Check(gap.size() <= kMaxFromLine, __LINE__);
    }
    end = entry.offset + entry.length;
  }
  // After the last entry, only the line break left by a dropped final empty line may remain, or a
  // text that is all blank.
  const std::string_view tail = text.substr(end);
  Check(tail.empty() || tail == "\n" || tail == "\r\n" ||
            (entries.empty() && tail.find_first_not_of(" \t\r\n") == std::string_view::npos),
        __LINE__);

  // The kind of the text agrees with the splitter: an mbox holds a message
  // (text before it, if any, comes first as the prefix).
  if (DetectMailKindOfBytes(text) == MailKind::Mbox) {
    // When the bytes are judged to be an mbox, the splitter must find at least one message.
    Check(std::any_of(entries.begin(), entries.end(),
                      [](const MboxEntry& entry) { return entry.kind == MboxEntry::Kind::Message; }),
          __LINE__);
  }

  // Unquoting: the same text whatever the pieces.
  const std::string expected = UnescapeByLines(text);
  FromUnescaper whole;
  std::string once;
  whole.Feed(text, once);
  whole.Finish(once);
  Check(once == expected, __LINE__);
  FromUnescaper pieces;
  std::string inPieces;
  // Pieces of blockSize let quote runs and "From " cross piece borders. Finish then flushes
  // whatever the unescaper still holds.
  for (std::size_t at = 0; at < text.size(); at += blockSize) {
    pieces.Feed(text.substr(at, blockSize), inPieces);
  }
  pieces.Finish(inPieces);
  Check(inPieces == expected, __LINE__);
  return 0;
}
