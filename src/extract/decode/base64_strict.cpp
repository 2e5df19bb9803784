// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/decode/base64_strict.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <utility>

#include "common/report_locations.h"
#include "common/statement_trap.h"
#include "extract/decode/base64_groups.h"

namespace pw::extract::decode {

namespace {

/// Collects decoded bytes in a small block that stays in the first-level
/// cache and appends it to the result in large pieces: cheaper than growing
/// (and first zero-filling) the whole result up front.
class BlockSink {
public:
  static constexpr std::size_t kDecodedBlockBytes = 32 * 1024;

  explicit BlockSink(std::string& out) : m_out(out) {}
  ~BlockSink() = default;
  BlockSink(const BlockSink&) = delete;
  BlockSink& operator=(const BlockSink&) = delete;

  unsigned char* cursor() { return m_cursor; }
  /// Where a run of group stores must stop (one spare byte left behind).
  const unsigned char* limit() const { return m_block + kDecodedBlockBytes; }
  void Advance(unsigned char* cursor) { m_cursor = cursor; }
  void Flush() {
    m_out.append(reinterpret_cast<const char*>(m_block), static_cast<std::size_t>(m_cursor - m_block));
    m_cursor = m_block;
  }

private:
  std::string& m_out;
  unsigned char m_block[kDecodedBlockBytes + 8];
  unsigned char* m_cursor = m_block;
};

/// DecodeWholeGroups into the sink's block.
void DecodePlainGroups(const unsigned char*& p, const unsigned char* stopAt, BlockSink& sink) {
  unsigned char* o = sink.cursor();
  DecodeWholeGroups(p, stopAt, o, sink.limit());
  sink.Advance(o);
}

/// Decodes the clean front of `text` and appends its bytes to `out`: groups
/// of alphabet characters, broken only by CR LF pairs. Stops at the first
/// group that is not plain (padding, a bad character, an unfinished group)
/// or at a CR without its LF, and returns the position in `text` where the
/// group rules must take over (text.size() when all is done). Everything
/// before that position is alphabet characters and CR LF pairs, so dropping
/// line breaks from there on gives exactly the rest of the cleaned text.
std::size_t DecodeCleanFront(std::string_view text, std::string& out) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = begin + text.size();
  const auto* p = begin;
  BlockSink sink(out);
  unsigned char pending[4];
  int pendingCount = 0;
  const unsigned char* groupStart = begin; // first character of the unfinished group
  const auto stop = [&](const unsigned char* at) {
    sink.Flush();
    return static_cast<std::size_t>(at - begin);
  };

  while (p < end) {
    const auto* found = static_cast<const unsigned char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)));
    const unsigned char* const lineEnd = found != nullptr ? found : end;

    // A group broken over the previous line break.
    while (pendingCount > 0 && pendingCount < 4 && p < lineEnd) {
      pending[pendingCount++] = *p++;
    }
    if (pendingCount == 4) {
      const std::uint32_t word = GroupWord(pending);
      if (IsBadGroup(word)) {
        return stop(groupStart);
      }
      if (sink.limit() - sink.cursor() < 3) {
        sink.Flush();
      }
      StoreGroup(sink.cursor(), word);
      sink.Advance(sink.cursor() + 3);
      pendingCount = 0;
    }

    if (pendingCount == 0) {
      for (;;) {
        DecodePlainGroups(p, lineEnd, sink);
        if (lineEnd - p < 4) {
          break;
        }
        if (sink.limit() - sink.cursor() >= 3) {
          return stop(p); // a group that is not plain
        }
        sink.Flush();
      }
      if (p < lineEnd) {
        groupStart = p;
        while (p < lineEnd) {
          pending[pendingCount++] = *p++;
        }
      }
    }

    if (lineEnd < end) {
      if (end - lineEnd < 2 || lineEnd[1] != '\n') {
        return stop(pendingCount > 0 ? groupStart : lineEnd);
      }
      p = lineEnd + 2;
    }
  }
  return stop(pendingCount > 0 ? groupStart : end);
}

/// The text without its CR LF pairs, then without tabs and blanks. Pairs
/// never overlap, so one left-to-right pass does all three removals.
std::string DropLineBreaksAndBlanks(std::string_view text) {
  std::string cleaned;
  cleaned.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
    } else if (c != '\t' && c != ' ') {
      cleaned += c;
    }
  }
  return cleaned;
}

/// The group rules, applied to the rest of the input from a group boundary
/// on. Appends to `out`; false after a rejection (already reported).
bool ApplyGroupRules(std::string_view rest, std::string& out, const common::StatementTrap& trap, int& line) {
  line = 100;
  const std::string cleaned = DropLineBreaksAndBlanks(rest);
  line = 108;
  if (cleaned.size() % 4 != 0) {
    trap.Report(110, "Bad Base64 string.");
    return false;
  }
  line = 142;
  for (std::size_t i = 0; i < cleaned.size(); i += 4) {
    int count = 3;
    std::uint32_t value = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      const auto c = static_cast<unsigned char>(cleaned[i + j]);
      int v = 0;
      if (c == '=') {
        --count;
      } else {
        v = kBase64Values[c];
        if (v < 0) {
          // Fixed wording, odd capital included: people and scripts that
          // read the reports match on the text.
          trap.Report(132, "Bad character In Base64 string.");
          return false;
        }
      }
      value = value * 64 + static_cast<std::uint32_t>(v);
    }
    if (count < 0) {
      trap.Report(142, "Invalid argument: the Base64 group \"====\" holds no byte; it is skipped.");
      continue;
    }
    const char bytes[3] = {static_cast<char>(value >> 16), static_cast<char>(value >> 8), static_cast<char>(value)};
    out.append(bytes, static_cast<std::size_t>(count));
  }
  return true;
}

} // namespace

std::optional<std::string> TryBase64Decode(std::string_view text) {
  const common::StatementTrap trap(common::kBase64DecodeLocation);
  int line = 100;
  try {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    const std::size_t resume = DecodeCleanFront(text, out);
    if (resume < text.size() && !ApplyGroupRules(text.substr(resume), out, trap, line)) {
      return std::nullopt;
    }
    return out;
  } catch (const std::exception& e) {
    // Out of memory: a partial result would be a corrupt file, so nothing.
    trap.Report(line, e.what());
    return std::nullopt;
  }
}

std::string Base64Decode(std::string_view text) {
  std::optional<std::string> decoded = TryBase64Decode(text);
  return decoded ? std::move(*decoded) : std::string();
}

} // namespace pw::extract::decode
