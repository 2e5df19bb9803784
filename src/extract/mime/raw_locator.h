// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Finds where parts of a parsed message stand in the message file, for the
// cases GMime leaves no usable content: attached messages (saved as their
// text in the file) and bodies GMime lost. Private to extract/mime.

#include <string>
#include <string_view>
#include <vector>

#include "extract/mime/gmime_ptr.h"
#include "extract/mime/line_splitter.h"

namespace pw::extract::mime {

/// Positions in the stream a message was parsed from. Borrows the stream
/// and the message; both must outlive it. Every offset is one of that
/// stream; -1 means "not found". Read failures throw common::Error naming
/// the message file.
class RawLocator {
public:
  RawLocator(GMimeStream* stream, GMimeMessage* message, std::string path);

  using Line = TextLine;
  using LineVisitor = mime::LineVisitor;

  /// Calls `visit` for each line from `start` on. Returns false when the
  /// stream ended before the visitor stopped.
  bool ScanLines(gint64 start, const LineVisitor& visit) const;

  /// ScanLines for the lines that begin with "-" only (delimiter candidates),
  /// skipping the others quickly.
  bool ScanDashLines(gint64 start, const LineVisitor& visit) const;

  /// Where the body of `part` begins: after the empty line that ends its
  /// header block.
  gint64 BodyStart(GMimeObject* part) const;

  /// Where the text of the attached message `part` begins: its body, or for
  /// a part without headers of its own the message's first header or body,
  /// or, when GMime kept no position at all, the body found by counting the
  /// delimiters of `parent` (the multipart it is child `index` of, if any).
  gint64 AttachedMessageStart(GMimeObject* part, GMimeObject* parent, int index) const;

  /// The body of a part whose header block runs into it without an empty
  /// line (GMime keeps none): from the first line after its headers that is
  /// no header line to the delimiter line of one of `boundaries`. Empty when
  /// it cannot be found.
  GObjectPtr<GMimeStream> LostBody(GMimeObject* part, const std::vector<std::string>& boundaries) const;

  /// The text of one child of a multipart: from after its delimiter line to
  /// the line break before the next delimiter line (`end` -1: to the end).
  struct ChildSpan {
    gint64 start = 0;
    gint64 end = -1;
  };

  /// Every child of `multipart` as its delimiter lines mark them in the
  /// file, in order; empty when the multipart's body cannot be found.
  std::vector<ChildSpan> ChildSpans(GMimeObject* multipart) const;

  /// A leaf part GMime dropped, read from its span: its header block parsed
  /// by GMime, its body the text after the headers (an empty line between
  /// them or not). Empty when the span holds no leaf part.
  GObjectPtr<GMimePart> ReadLostPart(const ChildSpan& span) const;

  /// The stream from `start` to `end` (-1: to its end), reset.
  GObjectPtr<GMimeStream> Substream(gint64 start, gint64 end) const;

private:
  /// ScanLines, or ScanDashLines when `dashLinesOnly`.
  bool Scan(gint64 start, bool dashLinesOnly, const LineVisitor& visit) const;
  gint64 AfterHeaderBlock(gint64 start) const;
  gint64 ChildBodyStart(GMimeObject* multipart, int index) const;

  GMimeStream* m_stream;
  GMimeMessage* m_message;
  std::string m_path;
};

} // namespace pw::extract::mime
