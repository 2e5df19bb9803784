// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pw::extract::mailbox {

/// Undoes the quoting mbox writers put on body lines that start with
/// "From ": one ">" is taken off every line that matches "^>+From ", so
/// ">From x" becomes "From x" and ">>From x" becomes ">From x" (the mboxrd
/// reading; for mboxo it restores the lines its writer quoted). Meant for
/// the text of a message of an mbox file whose body is not Base64 (Base64
/// text never starts a line with ">").
///
/// The text comes in pieces of any size; a line may start in one piece and
/// go on in the next. Memory stays constant: a long run of ">" is counted,
/// not kept.
class FromUnescaper {
public:
  /// Appends the unescaped text of `piece` to `out`. Up to a line's ">"
  /// run and four more bytes may be held back until the next piece.
  void Feed(std::string_view piece, std::string& out);
  /// Ends the text: appends what was held back and starts over.
  void Finish(std::string& out);

private:
  enum class State {
    LineStart, ///< the next byte starts a line
    Quotes,    ///< inside a line's leading run of ">" or the "From " after it
    InLine,    ///< inside a line that is copied as it is
  };
  void Release(std::string& out, bool matched);

  State m_state = State::LineStart;
  std::uint64_t m_quotes = 0; ///< ">" held back
  std::size_t m_matched = 0;  ///< bytes of "From " seen after them
};

} // namespace pw::extract::mailbox
