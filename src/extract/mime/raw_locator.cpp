// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mime/raw_locator.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "extract/mime/boundary_cutter.h"
#include "extract/mime/gmime_headers.h"
#include "extract/mime/line_splitter.h"
#include "extract/mime/stream_reading.h"

namespace pw::extract::mime {

namespace {

/// A header line as mail readers take it: a field name and ":", a folded
/// continuation, or an mbox "From " line.
bool IsHeaderLine(std::string_view line) {
  if (line.empty()) {
    return false;
  }
  if (line.front() == ' ' || line.front() == '\t' || line.substr(0, 5) == "From ") {
    return true;
  }
  for (char c : line) {
    if (c == ':') {
      return true;
    }
    if (c < 0x21 || c > 0x7E) {
      return false;
    }
  }
  return false;
}

/// Where the text of a parsed message begins: its first header, or without
/// headers the start of its body. -1 when GMime kept no position.
gint64 MessageStart(GMimeMessage* message) {
  GMimeObject* body = g_mime_message_get_mime_part(message);
  const gint64 ofMessage = FirstHeaderOffset(GMIME_OBJECT(message));
  const gint64 ofBody = FirstHeaderOffset(body);
  if (ofMessage >= 0 || ofBody >= 0) {
    return ofMessage < 0 ? ofBody : ofBody < 0 ? ofMessage : std::min(ofMessage, ofBody);
  }
  return ContentStart(body);
}

} // namespace

RawLocator::RawLocator(GMimeStream* stream, GMimeMessage* message, std::string path)
    : m_stream(stream), m_message(message), m_path(std::move(path)) {}

GObjectPtr<GMimeStream> RawLocator::Substream(gint64 start, gint64 end) const {
  auto raw = GObjectPtr<GMimeStream>::Adopt(g_mime_stream_substream(m_stream, start, end));
  if (raw && g_mime_stream_reset(raw.get()) < 0) {
    return {};
  }
  return raw;
}

bool RawLocator::ScanLines(gint64 start, const LineVisitor& visit) const { return Scan(start, false, visit); }

bool RawLocator::ScanDashLines(gint64 start, const LineVisitor& visit) const {
  // Delimiter candidates only: the search jumps from "-" to "-", so the
  // Base64 text of a large attachment, which holds none, passes quickly.
  return Scan(start, true, visit);
}

bool RawLocator::Scan(gint64 start, bool dashLinesOnly, const LineVisitor& visit) const {
  LineSplitter lines(start, dashLinesOnly, visit);
  if (const auto text = start >= 0 ? InMemory(m_stream, start) : std::nullopt) {
    // A message read whole (or its skeleton) is scanned where it lies:
    // neither copied nor read piece by piece.
    return !lines.Feed(*text);
  }
  auto raw = Substream(start, -1);
  if (!raw) {
    return false;
  }
  auto buffer = std::make_unique_for_overwrite<char[]>(kChunkBytes);
  for (;;) {
    const ssize_t got = ReadChunk(raw.get(), buffer.get(), m_path);
    if (got == 0) {
      return false;
    }
    if (!lines.Feed(std::string_view(buffer.get(), static_cast<std::size_t>(got)))) {
      return true;
    }
  }
}

gint64 RawLocator::AfterHeaderBlock(gint64 start) const {
  gint64 found = -1;
  ScanLines(start, [&](const Line& line) {
    if (line.text.empty()) {
      found = line.next;
      return false;
    }
    return true;
  });
  return found;
}

gint64 RawLocator::BodyStart(GMimeObject* part) const {
  // The header block follows the part's last header. GMime files the
  // message's own headers apart from the Content-* ones of its body part.
  gint64 latest = -1;
  RaiseToHeaderOffsets(part, latest);
  if (part == g_mime_message_get_mime_part(m_message)) {
    RaiseToHeaderOffsets(GMIME_OBJECT(m_message), latest);
  }
  return latest < 0 ? -1 : AfterHeaderBlock(latest);
}

gint64 RawLocator::ChildBodyStart(GMimeObject* multipart, int index) const {
  // Counts the delimiter lines of the multipart's own body up to the
  // child's, then skips the child's header block.
  const char* boundary =
      GMIME_IS_MULTIPART(multipart) ? g_mime_multipart_get_boundary(GMIME_MULTIPART(multipart)) : nullptr;
  const gint64 body = boundary != nullptr ? BodyStart(multipart) : -1;
  if (body < 0) {
    return -1;
  }
  int delimiters = 0;
  gint64 childStart = -1;
  ScanLines(body, [&](const Line& line) {
    if (IsDelimiterLine(line.text, boundary) && ++delimiters == index + 1) {
      childStart = line.next;
      return false;
    }
    return true;
  });
  return childStart < 0 ? -1 : AfterHeaderBlock(childStart);
}

gint64 RawLocator::AttachedMessageStart(GMimeObject* part, GMimeObject* parent, int index) const {
  gint64 start = BodyStart(part);
  if (start < 0 && GMIME_IS_MESSAGE_PART(part)) {
    GMimeMessage* message = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part));
    start = message != nullptr ? MessageStart(message) : -1;
  }
  if (start < 0 && parent != nullptr) {
    // GMime kept no position (it read the message's first line as a
    // broken header): count the delimiters of the multipart around it.
    start = ChildBodyStart(parent, index);
  }
  return start;
}

std::vector<RawLocator::ChildSpan> RawLocator::ChildSpans(GMimeObject* multipart) const {
  std::vector<ChildSpan> spans;
  const char* boundary =
      GMIME_IS_MULTIPART(multipart) ? g_mime_multipart_get_boundary(GMIME_MULTIPART(multipart)) : nullptr;
  const gint64 body = boundary != nullptr ? BodyStart(multipart) : -1;
  if (body < 0) {
    return spans;
  }
  const std::string_view closing = "--";
  const std::size_t closingAt = 2 + std::string_view(boundary).size();
  ScanDashLines(body, [&](const Line& line) {
    if (IsDelimiterLine(line.text, boundary)) {
      if (!spans.empty()) {
        spans.back().end = std::max(spans.back().start, line.start - line.previousBreak);
      }
      if (line.text.substr(closingAt, 2) == closing) {
        return false;
      }
      spans.push_back({line.next, -1});
    }
    return true;
  });
  return spans;
}

GObjectPtr<GMimePart> RawLocator::ReadLostPart(const ChildSpan& span) const {
  constexpr gint64 kMaxHeaderBytes = 64 * 1024;
  gint64 headerEnd = -1;
  gint64 bodyStart = -1;
  ScanLines(span.start, [&](const Line& line) {
    if (!line.text.empty() && IsHeaderLine(line.text) && line.next - span.start <= kMaxHeaderBytes) {
      return true;
    }
    headerEnd = line.start;
    bodyStart = line.text.empty() ? line.next : line.start;
    return false;
  });
  if (headerEnd <= span.start || (span.end >= 0 && bodyStart > span.end)) {
    return {};
  }
  // Only the header block is read into memory, with the empty line added.
  std::string headers;
  auto raw = Substream(span.start, headerEnd);
  CopyStream(
      raw.get(),
      [&headers](std::string_view bytes) {
        headers.append(bytes);
        return true;
      },
      m_path);
  headers += "\n";
  auto memory = GObjectPtr<GMimeStream>::Adopt(g_mime_stream_mem_new_with_buffer(headers.data(), headers.size()));
  auto parser = GObjectPtr<GMimeParser>::Adopt(g_mime_parser_new_with_stream(memory.get()));
  auto object = GObjectPtr<GMimeObject>::Adopt(g_mime_parser_construct_part(parser.get(), nullptr));
  if (!object || !GMIME_IS_PART(object.get())) {
    return {};
  }
  auto part = GObjectPtr<GMimePart>::Borrow(GMIME_PART(object.get()));
  auto body = Substream(bodyStart, span.end);
  auto content = GObjectPtr<GMimeDataWrapper>::Adopt(
      g_mime_data_wrapper_new_with_stream(body.get(), g_mime_part_get_content_encoding(part.get())));
  g_mime_part_set_content(part.get(), content.get());
  return part;
}

GObjectPtr<GMimeStream> RawLocator::LostBody(GMimeObject* part, const std::vector<std::string>& boundaries) const {
  gint64 latest = -1;
  RaiseToHeaderOffsets(part, latest);
  if (latest < 0) {
    return {};
  }
  gint64 start = -1;
  bool headerLine = true; // the first line is the last header itself
  ScanLines(latest, [&](const Line& line) {
    if (headerLine) {
      headerLine = false;
      return true;
    }
    if (line.text.empty()) {
      start = line.next;
      return false;
    }
    if (IsHeaderLine(line.text)) {
      return true;
    }
    start = line.start;
    return false;
  });
  if (start < 0) {
    return {};
  }
  gint64 end = -1;
  ScanDashLines(start, [&](const Line& line) {
    for (const auto& boundary : boundaries) {
      if (IsDelimiterLine(line.text, boundary)) {
        end = std::max(start, line.start - line.previousBreak);
        return false;
      }
    }
    return true;
  });
  return Substream(start, end);
}

} // namespace pw::extract::mime
