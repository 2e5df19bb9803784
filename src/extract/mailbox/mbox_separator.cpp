// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mailbox/mbox_separator.h"

#include <algorithm>
#include <cstring>

namespace pw::extract::mailbox {

namespace {

// Printable ASCII from 33 to 126 except the colon, so spaces, tabs, control bytes and bytes above
// 126 cannot be part of a field name.
bool IsFieldNameCharacter(char c) { return c >= 33 && c <= 126 && c != ':'; }

} // namespace

LineVerdict JudgeHeaderLine(std::string_view text, bool atEnd) {
  std::size_t name = 0;
  bool blanks = false;
  // At most kMaxHeaderName bytes are looked at, and a colon not found among them means No. Blanks
  // may come only after at least one name byte and only before the colon: "Subject :" is Yes, but
  // in "Sub ject:" a name byte follows a blank, so it is No.
  for (std::size_t i = 0; i < kMaxHeaderName; ++i) {
    if (i == text.size()) {
      return atEnd ? LineVerdict::No : LineVerdict::NeedMore;
    }
    const char c = text[i];
    if (c == ':') {
      return name > 0 ? LineVerdict::Yes : LineVerdict::No;
    }
    if (c == ' ' || c == '\t') {
      if (name == 0) {
        return LineVerdict::No; // a continuation line or indented text
      }
      blanks = true;
    } else if (blanks || !IsFieldNameCharacter(c)) {
      return LineVerdict::No;
    } else {
      ++name;
    }
  }
  return LineVerdict::No;
}

LineVerdict JudgeFromLine(std::string_view text, bool atEnd, std::size_t* bodyStart) {
  static constexpr std::string_view kFrom = "From ";
  // Only the bytes at hand are compared. A text of "Fr" matches the first two bytes of "From " and
  // goes on, so a prefix cut off by the buffer's end can end as NeedMore instead of No.
  const std::size_t known = std::min(text.size(), kFrom.size());
  if (text.substr(0, known) != kFrom.substr(0, known)) {
    return LineVerdict::No;
  }
  const std::size_t searched = std::min(text.size(), kMaxFromLine);
  // The line break is looked for only in the first kMaxFromLine bytes. With 1200 bytes and no '\n'
  // among the first 1000, the line is too long and the answer is No. With 500 bytes, no '\n' and
  // more input to come, the answer is NeedMore.
  const void* lineEnd = searched > known ? std::memchr(text.data() + known, '\n', searched - known) : nullptr;
  if (lineEnd == nullptr) {
    return atEnd || text.size() >= kMaxFromLine ? LineVerdict::No : LineVerdict::NeedMore;
  }
  const std::size_t next = static_cast<std::size_t>(static_cast<const char*>(lineEnd) - text.data()) + 1;
  // The header line's verdict is the answer for the whole separator, so NeedMore there also asks
  // the caller for more bytes.
  const LineVerdict header = JudgeHeaderLine(text.substr(next), atEnd);
  if (header == LineVerdict::Yes) {
    *bodyStart = next;
  }
  return header;
}

} // namespace pw::extract::mailbox
