// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Cuts the text of a message file into lines for the raw locator, whether
// it comes in one piece (in memory) or piece by piece (read from a file).
// Private to extract/mime.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace pw::extract::mime {

/// Bytes of a line that the visitors get; delimiters and headers are shorter.
inline constexpr std::size_t kLineHeadBytes = 1024;

/// One line of the message file.
struct TextLine {
  std::string_view text;  ///< its first bytes (up to kLineHeadBytes), without the line break
  std::int64_t start = 0; ///< offset of its first byte
  std::int64_t next = 0;  ///< offset of the line after it
  int lineBreak = 1;      ///< bytes of its line break: 1 (LF) or 2 (CR LF)
  int previousBreak = 0;  ///< bytes of the line break before it (0 for the first line)
};

/// Gets each line; returning false stops.
using LineVisitor = std::function<bool(const TextLine& line)>;

/// Passes the lines of a text that starts at offset `start` to a visitor,
/// the text handed over in pieces of any size. A line that lies whole in
/// one piece is passed where it lies; only one that runs across pieces is
/// gathered (its first kLineHeadBytes). The first byte starts a line; a
/// last line without a line break is never passed. Borrows the visitor.
class LineSplitter {
public:
  /// With `dashLinesOnly`, only the lines that begin with "-" (delimiter
  /// candidates) are passed, and the others skipped quickly.
  LineSplitter(std::int64_t start, bool dashLinesOnly, const LineVisitor& visit);

  /// Takes the next piece of the text; false once the visitor stopped (the
  /// rest is not looked at).
  bool Feed(std::string_view piece);

private:
  std::int64_t m_scanStart;
  std::int64_t m_pieceStart; ///< offset of the first byte of the next piece
  bool m_dashLinesOnly;
  const LineVisitor& m_visit;
  char m_before1 = '\n';     ///< the byte before the piece: the scan starts a line
  char m_before2 = '\0';     ///< the byte before that
  bool m_collecting = false; ///< inside a line
  bool m_carried = false;    ///< the line began in an earlier piece: its head is in m_head
  TextLine m_line;
  std::string m_head;
};

} // namespace pw::extract::mime
