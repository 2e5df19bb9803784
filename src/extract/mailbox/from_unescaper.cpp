// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mailbox/from_unescaper.h"

#include <cstring>

namespace pw::extract::mailbox {

namespace {

constexpr std::string_view kFrom = "From ";

} // namespace

void FromUnescaper::Release(std::string& out, bool matched) {
  // On a full match one '>' is dropped, so a run of 2 gives ">From ". Without a match every held
  // '>' and the partial "From " are written back as they were.
  out.append(static_cast<std::size_t>(matched ? m_quotes - 1 : m_quotes), '>');
  out.append(kFrom.substr(0, m_matched));
  m_quotes = 0;
  m_matched = 0;
}

void FromUnescaper::Feed(std::string_view piece, std::string& out) {
  std::size_t at = 0;
  while (at < piece.size()) {
    switch (m_state) {
    case State::LineStart:
      if (piece[at] == '>') {
        m_state = State::Quotes;
      } else {
        m_state = State::InLine;
      }
      break;
    case State::Quotes: {
      const char c = piece[at];
      // A '>' adds to the run only before any letter of "From " has matched; ">Fr>" falls through
      // to the release below.
      if (m_matched == 0 && c == '>') {
        ++m_quotes;
        ++at;
        break;
      }
      if (m_quotes > 0 && c == kFrom[m_matched]) {
        ++m_matched;
        ++at;
        if (m_matched == kFrom.size()) {
          Release(out, true);
          m_state = State::InLine;
        }
        break;
      }
      // Not a quoted From line: give back what was held and copy the rest
      // of the line, `c` included (it may be the line break).
      Release(out, false);
      // `at` is not advanced, so InLine copies `c` and the rest of the line.
      m_state = State::InLine;
      break;
    }
    case State::InLine: {
      const char* start = piece.data() + at;
      // Copies up to and including the next line break in one append; with no line break in this
      // piece, the line goes on in the next.
      const void* lineEnd = std::memchr(start, '\n', piece.size() - at);
      if (lineEnd == nullptr) {
        out.append(start, piece.size() - at);
        at = piece.size();
      } else {
        const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(lineEnd) - start) + 1;
        out.append(start, length);
        at += length;
        m_state = State::LineStart;
      }
      break;
    }
    }
  }
}

void FromUnescaper::Finish(std::string& out) {
  // A run cut short by the end of the text is written back unchanged: ">Fr" at the end stays
  // ">Fr".
  if (m_state == State::Quotes) {
    Release(out, false);
  }
  m_state = State::LineStart;
}

} // namespace pw::extract::mailbox
