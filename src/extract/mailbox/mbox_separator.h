// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string_view>

namespace pw::extract::mailbox {

/// The longest "From " line taken as a separator, its line break included.
/// Real ones are well under 100 bytes; a longer line is body text.
inline constexpr std::size_t kMaxFromLine = 1000;

/// The most bytes before the colon of the header line that must follow a
/// separator (the field name and blanks before the colon).
inline constexpr std::size_t kMaxHeaderName = 1000;

/// What the bytes at hand say about a line.
enum class LineVerdict {
  Yes,      ///< it is what was asked
  No,       ///< it is not
  NeedMore, ///< the bytes end before the answer; ask again with more
};

/// Whether `text`, which starts at the first byte of a line, starts a
/// header field line: a field name of printable ASCII other than ":",
/// optionally blanks, then ":". `atEnd` says that nothing follows `text`,
/// so a line it cuts off is answered No instead of NeedMore.
LineVerdict JudgeHeaderLine(std::string_view text, bool atEnd);

/// Whether `text`, which starts at the first byte of a line, is an mbox
/// From line followed by a header line: "From ", the rest of the line (at
/// most kMaxFromLine bytes with its line break), then a line JudgeHeaderLine
/// accepts. On Yes `*bodyStart` is the offset in `text` just after the From
/// line's line break (the first header byte). Whether a blank line comes
/// before is for the caller to check.
LineVerdict JudgeFromLine(std::string_view text, bool atEnd, std::size_t* bodyStart);

} // namespace pw::extract::mailbox
