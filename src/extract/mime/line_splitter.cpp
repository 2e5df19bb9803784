// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mime/line_splitter.h"

#include <algorithm>

namespace pw::extract::mime {

LineSplitter::LineSplitter(std::int64_t start, bool dashLinesOnly, const LineVisitor& visit)
    : m_scanStart(start), m_pieceStart(start), m_dashLinesOnly(dashLinesOnly), m_visit(visit) {}

bool LineSplitter::Feed(std::string_view piece) {
  // Reads a byte relative to this piece. Offsets -1 and -2 reach back to the last two bytes of
  // earlier pieces, so line-start and CR tests work across piece edges.
  const auto byteAt = [&](std::ptrdiff_t at) {
    return at >= 0 ? piece[static_cast<std::size_t>(at)] : at == -1 ? m_before1 : m_before2;
  };
  std::size_t i = 0;
  while (i < piece.size()) {
    if (!m_collecting) {
      if (m_dashLinesOnly) {
        const auto dash = piece.find('-', i);
        if (dash == std::string_view::npos) {
          break;
        }
        // A dash counts only at the start of a line; any other dash is stepped over without
        // collecting anything.
        if (byteAt(static_cast<std::ptrdiff_t>(dash) - 1) != '\n') {
          i = dash + 1;
          continue;
        }
        i = dash;
      }
      const auto at = static_cast<std::ptrdiff_t>(i);
      m_line.start = m_pieceStart + at;
      // Example: in "a\r\n-x" scanned from 0, the line at 3 looks back to byte 1, which is a CR,
      // so previousBreak is 2.
      m_line.previousBreak = m_line.start == m_scanStart ? 0 : byteAt(at - 2) == '\r' ? 2 : 1;
      m_head.clear();
      m_carried = false;
      m_collecting = true;
    }
    const auto newline = piece.find('\n', i);
    const std::size_t end = newline == std::string_view::npos ? piece.size() : newline;
    const std::string_view here = piece.substr(i, std::min(end - i, kLineHeadBytes));
    // A line still open at the end of the piece, or begun in an earlier one, is copied into
    // m_head, because the piece's bytes are gone by the next call.
    if (newline == std::string_view::npos || m_carried) {
      if (m_head.size() < kLineHeadBytes) {
        m_head.append(here.substr(0, kLineHeadBytes - m_head.size()));
      }
      if (newline == std::string_view::npos) {
        m_carried = true;
        break;
      }
    }
    // This view lives in the piece or in m_head, so it is valid only during the visit.
    std::string_view text = m_carried ? std::string_view(m_head) : here;
    const bool crlf = byteAt(static_cast<std::ptrdiff_t>(newline) - 1) == '\r';
    // The CR is trimmed only when it lies inside the kept head, so a line cut at kLineHeadBytes is
    // left as it is.
    if (crlf && !text.empty() && text.back() == '\r') {
      text.remove_suffix(1);
    }
    m_line.text = text;
    m_line.next = m_pieceStart + static_cast<std::int64_t>(newline) + 1;
    m_line.lineBreak = crlf ? 2 : 1;
    if (!m_visit(m_line)) {
      return false;
    }
    m_collecting = false;
    i = newline + 1;
  }
  // An empty piece leaves the look-back bytes and the offset as they were. A one-byte piece moves
  // the old last byte into m_before2.
  if (!piece.empty()) {
    m_before2 = piece.size() >= 2 ? piece[piece.size() - 2] : m_before1;
    m_before1 = piece.back();
    m_pieceStart += static_cast<std::int64_t>(piece.size());
  }
  return true;
}

} // namespace pw::extract::mime
