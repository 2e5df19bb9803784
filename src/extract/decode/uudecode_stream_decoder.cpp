// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/decode/uudecode_stream_decoder.h"

namespace pw::extract::decode {

namespace {

/// Longest line kept; uuencoded lines hold at most 61 characters, so
/// anything longer is not uuencode and need not be kept whole.
constexpr std::size_t kMaxLine = 1024;

// Maps a character to its 6-bit value by subtracting blank and masking, so "`" (0x60) gives 0 just
// as blank does, and '!' gives 1; a position past the line's end also gives 0, which fills lines
// whose trailing blanks were stripped.
unsigned Sextet(std::string_view line, std::size_t i) {
  return i < line.size() ? (static_cast<unsigned char>(line[i]) - 0x20u) & 0x3Fu : 0u;
}

std::string_view TrimEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
    line.remove_suffix(1);
  }
  return line;
}

bool IsEndLine(std::string_view line) { return TrimEnd(line) == "end"; }

} // namespace

void UudecodeStreamDecoder::DecodeLine(std::string_view line, std::string& out) {
  // One CR is dropped so that CR LF lines decode like LF lines.
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  if (m_state == State::BeforeBegin) {
    // The "begin" line itself yields no bytes; only the lines after it are decoded.
    if (line.substr(0, 6) == "begin ") {
      m_state = State::Body;
    }
    return;
  }
  if (m_state == State::Ended || line.empty()) {
    return;
  }
  if (IsEndLine(line)) {
    m_state = State::Ended;
    return;
  }
  // The first character announces the byte count; for example 'M' (0x4D) gives 45, read as 15
  // groups of four characters from index 1, with the last group trimmed to what remains.
  std::size_t count = Sextet(line, 0);
  for (std::size_t i = 1; count > 0; i += 4) {
    const unsigned bits =
        (Sextet(line, i) << 18) | (Sextet(line, i + 1) << 12) | (Sextet(line, i + 2) << 6) | Sextet(line, i + 3);
    const char bytes[3] = {static_cast<char>(bits >> 16), static_cast<char>(bits >> 8), static_cast<char>(bits)};
    const std::size_t take = count < 3 ? count : 3;
    out.append(bytes, take);
    count -= take;
  }
}

void UudecodeStreamDecoder::Decode(std::string_view encoded, std::string& out) {
  while (!encoded.empty()) {
    const auto newline = encoded.find('\n');
    const std::string_view piece = encoded.substr(0, newline);
    // Only the first kMaxLine characters of a line are kept; the rest is dropped until its line
    // feed.
    if (m_line.size() < kMaxLine) {
      m_line.append(piece.substr(0, kMaxLine - m_line.size()));
    }
    if (newline == std::string_view::npos) {
      return;
    }
    DecodeLine(m_line, out);
    m_line.clear();
    encoded.remove_prefix(newline + 1);
  }
}

bool UudecodeStreamDecoder::Unfinished() const {
  if (m_state == State::BeforeBegin) {
    // Only the buffered line without a line break is left to check here.
    return m_line.starts_with("begin "); // the "begin" line is the last one
  }
  return m_state == State::Body && !IsEndLine(m_line);
}

void UudecodeStreamDecoder::Finish(std::string& out) {
  DecodeLine(m_line, out);
  m_line.clear();
  // Resets the state so that the next text must bring its own "begin" line.
  m_state = State::BeforeBegin;
}

} // namespace pw::extract::decode
