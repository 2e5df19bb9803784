// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "extract/mailbox/byte_source.h"

namespace pw::extract::mailbox {

/// One stretch of an mbox file that MboxSplitter hands out.
struct MboxEntry {
  enum class Kind {
    Message, ///< one message: its header and body, nothing of the separators
    Prefix,  ///< text before the first separator that is not only blanks:
             ///< no message, but the caller should say it was not read
  };
  Kind kind = Kind::Message;
  /// 1-based position of a message in the file; 0 for the prefix.
  std::uint64_t number = 0;
  /// Offset in the file of the first byte (for a message: of its first header).
  std::uint64_t offset = 0;
  std::uint64_t length = 0;

  friend bool operator==(const MboxEntry&, const MboxEntry&) = default;
};

/// Cuts an mbox file (mboxo, mboxrd, with LF or CRLF line breaks) into its
/// messages while reading it once, front to back, in blocks: memory is one
/// block and a few KiB whatever the size of the file.
///
/// Separators. A separator is a line starting "From " that
///  - starts the file or follows an empty line ("\n" or "\r\n"), and
///  - is at most kMaxFromLine bytes long, and
///  - is followed by a header line ("Name:", see JudgeHeaderLine).
/// Every mbox writer puts an empty line before each From line after the
/// first and a header after it, while a "From " line inside a body that a
/// writer failed to escape usually follows text or is followed by text. So a
/// "From " line that does not follow an empty line stays in its message,
/// even at the cost of joining two messages written without the empty line.
///
/// Bytes of a message. A message runs from the byte after its From line's
/// line break up to the empty line before the next separator, or to the end
/// of the file. The empty line (its "\n" or "\r\n") belongs to the
/// separator, so the message keeps its own last line break: in
/// "From a\nX: 1\n\nbody\n\nFrom b\n..." the first message is
/// "X: 1\n\nbody\n". At the end of the file one final empty line is dropped
/// the same way (writers add one after every message), so a message has the
/// same bytes whether it is the last one or not.
///
/// Bytes before the first separator come as a Prefix entry, unless they are
/// only line breaks, spaces and tabs (then they are skipped). A file with no
/// separator at all is one Prefix entry (or nothing, when blank).
///
/// A line ending in a lone "\r" (old Mac files) is not a line break here.
class MboxSplitter {
public:
  static constexpr std::size_t kDefaultBlockSize = std::size_t{1} << 20;

  /// Reads from `source`, which must outlive the splitter, `blockSize` bytes
  /// at a time (small sizes are for tests that put a block border at each
  /// byte; taken between 1 byte and 1 GiB).
  explicit MboxSplitter(ByteSource& source, std::size_t blockSize = kDefaultBlockSize);

  /// The next entry in file order, or nothing after the last one. Throws
  /// common::Error when the source cannot be read.
  std::optional<MboxEntry> Next();

private:
  struct Separator {
    std::uint64_t start = 0;     ///< first byte: of the empty line before, else of "From "
    std::uint64_t bodyStart = 0; ///< the byte after the From line's line break
  };
  /// The separator found at buffer index `p`, where "From " starts a line;
  /// nothing when it is none; `needMore` set when the buffer ends too soon.
  std::optional<Separator> JudgeAt(std::size_t p, bool* needMore) const;
  std::optional<Separator> FindSeparator();
  std::optional<MboxEntry> Piece(std::uint64_t start, std::uint64_t end);
  std::uint64_t EndWithoutFinalEmptyLine() const;
  /// Keeps the bytes from file offset `keepFrom` on and reads one block after them.
  void Refill(std::uint64_t keepFrom);
  void NotePrefixBytes(std::uint64_t limit);
  char At(std::uint64_t fileOffset) const { return m_buffer[fileOffset - m_base]; }

  ByteSource& m_source;
  std::size_t m_blockSize;
  std::size_t m_capacity;
  std::unique_ptr<char[]> m_buffer;
  std::uint64_t m_base = 0; ///< file offset of m_buffer[0]
  std::size_t m_size = 0;   ///< bytes held
  std::uint64_t m_scan = 0; ///< where the search for the next "\nFrom " goes on
  bool m_startChecked = false;
  bool m_atEnd = false;
  bool m_done = false;
  std::uint64_t m_pieceStart = 0;
  std::uint64_t m_separators = 0;
  bool m_prefixBlank = true;
  std::uint64_t m_prefixCheckedTo = 0;
};

} // namespace pw::extract::mailbox
