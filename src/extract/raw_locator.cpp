#include "extract/raw_locator.h"

#include <algorithm>
#include <memory>

#include "extract/boundary_cutter.h"
#include "extract/gmime_headers.h"
#include "extract/gmime_reading.h"

namespace pw::extract {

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
  gint64 earliest = -1;
  GMimeObject* body = g_mime_message_get_mime_part(message);
  for (GMimeObject* object : {GMIME_OBJECT(message), body}) {
    GMimeHeaderList* headers = object != nullptr ? g_mime_object_get_header_list(object) : nullptr;
    const int count = headers != nullptr ? g_mime_header_list_get_count(headers) : 0;
    for (int i = 0; i < count; ++i) {
      const gint64 offset = g_mime_header_get_offset(g_mime_header_list_get_header_at(headers, i));
      if (offset >= 0 && (earliest < 0 || offset < earliest)) {
        earliest = offset;
      }
    }
  }
  if (earliest < 0 && body != nullptr && GMIME_IS_PART(body)) {
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(body));
    GMimeStream* raw = content != nullptr ? g_mime_data_wrapper_get_stream(content) : nullptr;
    if (raw != nullptr) {
      earliest = raw->bound_start;
    }
  }
  return earliest;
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

bool RawLocator::ScanLines(gint64 start, const LineVisitor& visit) const {
  constexpr std::size_t kHeadBytes = 1024;
  auto raw = Substream(start, -1);
  if (!raw) {
    return false;
  }
  auto buffer = std::make_unique<char[]>(kChunkBytes);
  gint64 position = start;
  Line line;
  line.start = start;
  std::string head;
  bool lastWasCr = false;
  for (;;) {
    const ssize_t got = ReadChunk(raw.get(), buffer.get(), m_path);
    if (got == 0) {
      return false;
    }
    for (ssize_t i = 0; i < got; ++i) {
      const char c = buffer[static_cast<std::size_t>(i)];
      ++position;
      if (c == '\n') {
        if (!head.empty() && head.back() == '\r') {
          head.pop_back();
        }
        line.text = head;
        line.next = position;
        line.lineBreak = lastWasCr ? 2 : 1;
        if (!visit(line)) {
          return true;
        }
        head.clear();
        line.start = position;
      } else if (head.size() < kHeadBytes) {
        head += c;
      }
      lastWasCr = c == '\r';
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
  int previousBreak = 0;
  ScanLines(start, [&](const Line& line) {
    for (const auto& boundary : boundaries) {
      if (IsDelimiterLine(line.text, boundary)) {
        end = std::max(start, line.start - previousBreak);
        return false;
      }
    }
    previousBreak = line.lineBreak;
    return true;
  });
  return Substream(start, end);
}

} // namespace pw::extract
