// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Finds uuencoded files written into a plain text ("begin 644 name", the
// encoded lines, "end"), as older mail programs send attachments.

namespace pw::extract::decode {

/// One uuencoded file in a text. Offsets count bytes of the text.
struct UuencodeBlock {
  std::string name;        ///< as the "begin" line writes it (raw bytes, blanks at its end dropped; may be empty)
  std::uint64_t begin = 0; ///< where the "begin" line starts
  std::uint64_t end = 0;   ///< after the line break of its "end" line, or of its last encoded line
  bool ended = false;      ///< an "end" line closes it
  bool cutShort = false;   ///< the text ends inside it: no "end" line, nothing but empty lines after it
};

/// Reads a text piece by piece and finds its uuencoded files, in order.
/// Memory does not grow with the text (lines are kept to their first 1 KiB).
///
/// A block is a "begin" line — "begin", a blank, an octal mode of 3 or 4
/// digits, a blank and a name (which some encoders leave out) — followed at once by a line that is uuencode
/// as written (characters from blank to "`", as many as its first one
/// announces, up to two more). The lines after it belong to the block while
/// they are uuencode (a line shorter than announced too: relays strip
/// trailing blanks) or empty, up to its "end" line. A line that is none of
/// these ends the block without its "end". So a stray "begin" in prose is
/// no block.
class UuencodeBlockScanner {
public:
  /// Takes the next piece of the text.
  void Feed(std::string_view text);

  /// The text ended: reads its last line (without a line break) and closes
  /// an open block. Call once, after the last Feed.
  void Finish();

  /// The blocks found so far, in order.
  const std::vector<UuencodeBlock>& blocks() const { return m_blocks; }

private:
  enum class State { Outside, AfterBegin, InBlock };
  void ReadLine(std::string_view line, std::uint64_t start, std::uint64_t next);
  void CloseBlock(bool ended, std::uint64_t end, bool textEnded);

  State m_state = State::Outside;
  UuencodeBlock m_block;         ///< the block being read (AfterBegin, InBlock)
  std::string m_line;            ///< the start of the line not yet ended
  bool m_skipping = false;       ///< that line can start no block and is not kept
  std::uint64_t m_lineStart = 0; ///< where that line starts
  std::uint64_t m_offset = 0;    ///< bytes fed so far
  std::vector<UuencodeBlock> m_blocks;
};

/// The uuencoded files of a whole text (UuencodeBlockScanner over it).
std::vector<UuencodeBlock> FindUuencodeBlocks(std::string_view text);

} // namespace pw::extract::decode
