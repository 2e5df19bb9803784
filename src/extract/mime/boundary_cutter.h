// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pw::extract::mime {

/// True when `line` (without its line break; a CR at its end is allowed)
/// is a delimiter line of `boundary`: "--" boundary, maybe "--", then only
/// blanks.
bool IsDelimiterLine(std::string_view line, std::string_view boundary);

/// Passes on the raw text of one MIME part body, fed piece by piece, and
/// stops at the first line that is a delimiter of one of the enclosing
/// multiparts ("--" boundary, maybe "--" after it, then only blanks). The
/// line break before that line belongs to the delimiter and is not passed
/// on. Without such a line everything fed is passed on. Memory stays small
/// whatever the length of the lines.
class BoundaryCutter {
public:
  /// Receives the part's bytes in order.
  using Sink = std::function<void(std::string_view)>;

  /// `boundaries` are the boundary parameters of the enclosing multiparts.
  BoundaryCutter(std::vector<std::string> boundaries, Sink sink);

  /// Takes the next piece. Returns false once the delimiter line was found:
  /// the rest of the input does not belong to the part.
  bool Feed(std::string_view bytes);

  /// Passes on what is held back (the end of the input came first).
  void Finish();

  /// True once the delimiter line was found.
  bool done() const { return m_done; }

private:
  bool IsDelimiter(std::string_view line) const;
  void Emit(std::string_view bytes);
  void DecideLineStart(bool lineEnded);

  std::vector<std::string> m_boundaries;
  Sink m_sink;
  std::size_t m_headLimit = 0; ///< bytes of a line start that decide it
  /// The line break of the previous line, held back: "\r\n", "\n" or none.
  /// Always one of those literals, so a view (a string assigned literals
  /// draws a false -Wrestrict from GCC 12 at -O3).
  std::string_view m_heldEol;
  std::string m_head; ///< start of the current line, not yet decided
  bool m_atLineStart = true;
  bool m_pendingCr = false; ///< a CR that may begin the line break
  bool m_done = false;
  std::string m_out; ///< bytes to pass on, in one call per piece
};

} // namespace pw::extract::mime
