// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mime/boundary_cutter.h"

#include <algorithm>

namespace pw::extract::mime {

namespace {

/// Blanks allowed after a delimiter before the line is taken as content.
constexpr std::size_t kTrailingBlanks = 64;

} // namespace

// The head limit covers "--", the longest boundary, "--" and 64 blanks: boundary "abc" gives 3 + 4
// + 64 = 71 bytes, after which a line counts as content.
BoundaryCutter::BoundaryCutter(std::vector<std::string> boundaries, Sink sink)
    : m_boundaries(std::move(boundaries)), m_sink(std::move(sink)) {
  for (const auto& boundary : m_boundaries) {
    m_headLimit = std::max(m_headLimit, boundary.size() + 4 + kTrailingBlanks);
  }
}

bool IsDelimiterLine(std::string_view line, std::string_view boundary) {
  if (boundary.empty() || line.substr(0, 2) != "--" || line.substr(2, boundary.size()) != boundary) {
    return false;
  }
  std::string_view rest = line.substr(2 + boundary.size());
  // A closing delimiter ("--" after the boundary) ends the part as well.
  if (rest.substr(0, 2) == "--") {
    rest.remove_prefix(2);
  }
  return std::all_of(rest.begin(), rest.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

bool BoundaryCutter::IsDelimiter(std::string_view line) const {
  return std::any_of(m_boundaries.begin(), m_boundaries.end(),
                     [line](const std::string& boundary) { return IsDelimiterLine(line, boundary); });
}

void BoundaryCutter::Emit(std::string_view bytes) { m_out.append(bytes); }

// On a delimiter neither the held line break nor the line is emitted, which drops the break before
// the delimiter.
void BoundaryCutter::DecideLineStart(bool lineEnded) {
  if (lineEnded && IsDelimiter(m_head)) {
    m_done = true;
    return;
  }
  Emit(m_heldEol);
  m_heldEol = {};
  if (lineEnded) {
    // The line break itself is held back: it may belong to a delimiter.
    if (!m_head.empty() && m_head.back() == '\r') {
      m_head.pop_back();
      m_heldEol = "\r\n";
    } else {
      m_heldEol = "\n";
    }
  }
  Emit(m_head);
  m_head.clear();
  m_atLineStart = lineEnded;
}

bool BoundaryCutter::Feed(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && !m_done) {
    if (m_atLineStart) {
      const char c = bytes[i++];
      if (c == '\n') {
        DecideLineStart(true);
      } else {
        m_head += c;
        // With no boundaries each byte decides its line at once and nothing is held.
        if (m_boundaries.empty() || m_head.size() >= m_headLimit) {
          DecideLineStart(false);
        }
      }
      continue;
    }
    // Inside a line that is no delimiter: copy up to its line break.
    const auto newline = bytes.find('\n', i);
    const std::size_t end = newline == std::string_view::npos ? bytes.size() : newline;
    if (end > i) {
      if (m_pendingCr) {
        Emit("\r");
        m_pendingCr = false;
      }
      std::string_view run = bytes.substr(i, end - i);
      // A CR ending a piece may be the first half of a CR LF split across pieces, so it waits for
      // the next bytes.
      if (run.back() == '\r') {
        run.remove_suffix(1);
        m_pendingCr = true;
      }
      Emit(run);
    }
    if (newline == std::string_view::npos) {
      break;
    }
    // This break is held so that a delimiter on the next line can drop it.
    m_heldEol = m_pendingCr ? "\r\n" : "\n";
    m_pendingCr = false;
    m_atLineStart = true;
    i = newline + 1;
  }
  if (!m_out.empty()) {
    m_sink(m_out);
    m_out.clear();
  }
  return !m_done;
}

void BoundaryCutter::Finish() {
  if (m_done) {
    return;
  }
  // A delimiter on the last line counts even with no line break after it.
  if (m_atLineStart && IsDelimiter(m_head)) {
    m_done = true; // a delimiter line that ends the input without a line break
    m_heldEol = {};
    m_head.clear();
  }
  Emit(m_heldEol);
  Emit(m_head);
  if (m_pendingCr) {
    Emit("\r");
  }
  m_heldEol = {};
  m_head.clear();
  m_pendingCr = false;
  if (!m_out.empty()) {
    m_sink(m_out);
    m_out.clear();
  }
}

} // namespace pw::extract::mime
