// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where the parser's bytes and a part's body bytes come from: a message
// file read whole, read once into its skeleton, or read as parsed. Private
// to extract/mime.

#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "extract/mime/gmime_ptr.h"
#include "extract/mime/message_skeleton.h"

namespace pw::extract::mime {

/// The source of one message. A file up to kInMemoryBytes is read whole with
/// one read and parsed from memory: GMime reads a file 4 KiB at a time with
/// a seek before each, and bodies in memory decode where they lie. When it
/// holds Base64 runs of kInMemoryRunBytes or more, the parser reads its
/// skeleton, as for a larger file, and bodies are read from the whole text
/// in memory: GMime spends some hundred instructions on every line it
/// reads, more than the decoding of the line costs. A larger
/// one is read once into its skeleton (long Base64 runs go to the
/// LongRunSink as they pass) or, with too much other text, parsed from the
/// file; it stays open while the source lives, and bodies are read from it,
/// so memory does not grow with the message.
class MessageSource {
public:
  /// Messages up to this size are read whole.
  static constexpr gint64 kInMemoryBytes = 4 * 1024 * 1024;
  /// The shortest Base64 run left out of the parser's text of a message read
  /// whole.
  static constexpr std::size_t kInMemoryRunBytes = 4 * 1024;

  /// Where the rest of a stream of the skeleton lies in the file; offsets
  /// past fileSize() are in appended().
  struct FileSpan {
    gint64 from = 0;
    gint64 to = 0;
  };

  /// Reads the message file `fd` (owned from now on; `info` its facts) and
  /// returns the stream the parser is to read. Long Base64 runs of a large
  /// file are handed to `longRuns` when it is given. Throws common::Error
  /// naming `path` when the file cannot be read.
  GObjectPtr<GMimeStream> Open(int fd, const struct stat& info, const std::string& path, LongRunSink* longRuns);

  /// Takes a message that is already in memory (copied: `text` need not
  /// outlive the call) and returns the stream the parser is to read, as
  /// for a file read whole.
  GObjectPtr<GMimeStream> OpenText(std::string_view text);

  /// True when `raw` is a stream of the skeleton.
  bool InSkeleton(GMimeStream* raw) const;
  /// Where `raw`, a stream of the skeleton, lies in the file.
  FileSpan SpanInFile(GMimeStream* raw) const;
  /// The bytes of `raw` as they stand in the message: `raw` itself unless
  /// it is a stream of the skeleton, whose span is then read from the file,
  /// and never the line break appended() (a body that runs to the file's
  /// end ends as the file does).
  GObjectPtr<GMimeStream> FileBytes(GMimeStream* raw) const;

  /// The whole text of a message read whole, exactly as the file holds it;
  /// nothing when the message was read otherwise or its first lines were
  /// skipped. Valid while the source lives.
  std::optional<std::string_view> WholeText() const;

  /// The file of a large message (null for one read whole), or for one
  /// read whole and parsed from its skeleton, its whole text in memory.
  GMimeStream* file() const { return m_file.get(); }
  /// True when the message was read whole into memory.
  bool heldWhole() const { return m_parsedBytes != nullptr; }
  /// The size of a regular file read as parsed (0 otherwise).
  gint64 fileSize() const { return m_fileSize; }
  /// Bytes at the file's start the parser did not read.
  gint64 skip() const { return m_skip; }
  /// The line break the file lacks at its end, added for the parser after
  /// its last byte (however it is read).
  const std::string& appended() const { return m_appended; }

private:
  GObjectPtr<GMimeStream> ReadWhole(int fd, gint64 size, const std::string& path);
  /// Adds the line break a message read whole lacks at its end and drops
  /// the lines at its start that continue no header.
  void PrepareWhole(GByteArray* bytes);
  /// The parser's input for a message read whole (`whole`, prepared): its
  /// skeleton when long Base64 runs are left out of it, else `whole`.
  GObjectPtr<GMimeStream> ParserInputOfWhole(GObjectPtr<GMimeStream> whole);
  /// Keeps `skeleton` and returns the stream of its text for the parser.
  GObjectPtr<GMimeStream> TakeSkeleton(MessageSkeleton skeleton);
  /// `raw`, not a stream of the skeleton, without appended().
  GObjectPtr<GMimeStream> WithoutAppended(GMimeStream* raw) const;

  GObjectPtr<GMimeStream> m_file;
  gint64 m_fileSize = 0;
  gint64 m_skip = 0;
  std::string m_appended;
  std::optional<MessageSkeleton> m_skeleton;
  const GByteArray* m_skeletonBytes = nullptr; ///< the buffer of the parser's stream
  const GByteArray* m_wholeBytes = nullptr;    ///< the buffer of a message read whole
  const GByteArray* m_parsedBytes = nullptr;   ///< the same, also when its first lines were skipped
  std::size_t m_wholeSize = 0;                 ///< the file's bytes in it, when none was skipped
};

} // namespace pw::extract::mime
