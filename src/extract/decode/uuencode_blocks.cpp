// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/decode/uuencode_blocks.h"

#include <algorithm>
#include <optional>

namespace pw::extract::decode {

namespace {

/// Bytes of a line that are kept: encoded lines hold at most 63 characters,
/// and a "begin" line longer than this is taken for none.
constexpr std::size_t kMaxLine = 1024;

std::string_view WithoutCr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  return line;
}

std::string_view TrimEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
    line.remove_suffix(1);
  }
  return line;
}

bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

/// The name of a "begin" line ("begin", blank, 3 or 4 octal digits, then a
/// blank and the name, or nothing: some encoders write no name); nothing
/// when the line is none.
std::optional<std::string_view> BeginLineName(std::string_view line) {
  line = TrimEnd(line);
  if (line.substr(0, 6) != "begin ") {
    return std::nullopt;
  }
  std::size_t digits = 0;
  while (6 + digits < line.size() && IsOctalDigit(line[6 + digits])) {
    ++digits;
  }
  if (digits < 3 || digits > 4 || (6 + digits < line.size() && line[6 + digits] != ' ')) {
    return std::nullopt;
  }
  std::string_view name = line.substr(std::min(line.size(), 7 + digits));
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) {
    name.remove_prefix(1);
  }
  return name;
}

/// True when `line` (without its CR) is uuencode: every character from
/// blank to "`", and no more of them than its first one announces, plus
/// two (a check character some encoders add). `complete` asks for at least
/// as many as announced too.
bool IsEncodedLine(std::string_view line, bool complete) {
  if (line.empty()) {
    return false;
  }
  for (char c : line) {
    if (c < ' ' || c > '`') {
      return false;
    }
  }
  const std::size_t count = (static_cast<unsigned char>(line[0]) - 0x20u) & 0x3Fu;
  const std::size_t announced = 1 + (count + 2) / 3 * 4;
  return line.size() <= announced + 2 && (!complete || line.size() >= announced);
}

} // namespace

void UuencodeBlockScanner::CloseBlock(bool ended, std::uint64_t end, bool textEnded) {
  m_block.end = end;
  m_block.ended = ended;
  m_block.cutShort = !ended && textEnded;
  m_blocks.push_back(std::move(m_block));
  m_block = UuencodeBlock();
  m_state = State::Outside;
}

void UuencodeBlockScanner::ReadLine(std::string_view line, std::uint64_t start, std::uint64_t next) {
  line = WithoutCr(line);
  if (m_state == State::AfterBegin) {
    if (IsEncodedLine(line, true)) {
      m_state = State::InBlock;
      m_block.end = next;
      return;
    }
    m_state = State::Outside; // a "begin" in prose: the line is read afresh
  } else if (m_state == State::InBlock) {
    if (TrimEnd(line) == "end") {
      CloseBlock(true, next, false);
      return;
    }
    if (line.empty() || IsEncodedLine(line, false)) {
      if (!line.empty()) {
        m_block.end = next;
      }
      return;
    }
    CloseBlock(false, m_block.end, false);
  }
  const auto name = BeginLineName(line);
  if (name && line.size() < kMaxLine) {
    m_block = UuencodeBlock();
    m_block.name = std::string(*name);
    m_block.begin = start;
    m_state = State::AfterBegin;
  }
}

void UuencodeBlockScanner::Feed(std::string_view text) {
  while (!text.empty()) {
    if (m_state == State::Outside && m_offset == m_lineStart && text.front() != 'b') {
      m_skipping = true; // no "begin" line: only its end is looked for
    }
    const auto newline = text.find('\n');
    const std::string_view piece = text.substr(0, newline);
    if (!m_skipping && m_line.size() < kMaxLine) {
      m_line.append(piece.substr(0, kMaxLine - m_line.size()));
    }
    if (newline == std::string_view::npos) {
      m_offset += text.size();
      return;
    }
    m_offset += newline + 1;
    if (!m_skipping) {
      ReadLine(m_line, m_lineStart, m_offset);
    }
    m_skipping = false;
    m_line.clear();
    m_lineStart = m_offset;
    text.remove_prefix(newline + 1);
  }
}

void UuencodeBlockScanner::Finish() {
  if (m_offset > m_lineStart && !m_skipping) {
    ReadLine(m_line, m_lineStart, m_offset);
  }
  m_skipping = false;
  m_line.clear();
  m_lineStart = m_offset;
  if (m_state == State::InBlock) {
    CloseBlock(false, m_block.end, true);
  }
  m_state = State::Outside;
}

std::vector<UuencodeBlock> FindUuencodeBlocks(std::string_view text) {
  UuencodeBlockScanner scanner;
  scanner.Feed(text);
  scanner.Finish();
  return scanner.blocks();
}

} // namespace pw::extract::decode
