#include "extract/message_object.h"

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/error.h"
#include "extract/base64.h"
#include "extract/boundary_cutter.h"
#include "extract/gmime_ptr.h"
#include "extract/header_decoding.h"
#include "extract/output_file.h"
#include "extract/uudecode_stream_decoder.h"

namespace pw::extract {

namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;

/// Where decoded content goes, piece by piece; false stops the reading.
using ByteSink = std::function<bool(std::string_view)>;

/// The raw value of the first header `name` of `object`, if present.
std::optional<std::string_view> RawHeader(GMimeObject* object, const char* name) {
  GMimeHeaderList* headers = g_mime_object_get_header_list(object);
  if (headers == nullptr) {
    return std::nullopt;
  }
  GMimeHeader* header = g_mime_header_list_get_header(headers, name);
  if (header == nullptr) {
    return std::nullopt;
  }
  const char* raw = g_mime_header_get_raw_value(header);
  return std::string_view(raw != nullptr ? raw : "");
}

/// The part's own file name: the disposition's `filename`, else the
/// content type's `name`. Nothing when it has neither.
std::optional<std::string> PartFileName(GMimeObject* object) {
  if (auto raw = RawHeader(object, "Content-Disposition")) {
    if (auto name = DecodeHeaderParameter(*raw, "filename")) {
      return name;
    }
  }
  if (auto raw = RawHeader(object, "Content-Type")) {
    if (auto name = DecodeHeaderParameter(*raw, "name")) {
      return name;
    }
  }
  return std::nullopt;
}

bool HasAttachmentDisposition(GMimeObject* object) {
  const auto raw = RawHeader(object, "Content-Disposition");
  if (!raw) {
    return false;
  }
  std::string_view value = raw->substr(0, raw->find(';'));
  while (!value.empty() && g_ascii_isspace(value.front())) {
    value.remove_prefix(1);
  }
  while (!value.empty() && g_ascii_isspace(value.back())) {
    value.remove_suffix(1);
  }
  return g_ascii_strncasecmp(value.data(), "attachment", value.size()) == 0 && value.size() == 10;
}

/// message/rfc822 or message/global: parsed by GMime into a message part,
/// or left as a plain part when it carries a transfer encoding.
bool IsAttachedMessage(GMimeObject* object) {
  GMimeContentType* type = g_mime_object_get_content_type(object);
  return type != nullptr && (g_mime_content_type_is_type(type, "message", "rfc822") ||
                             g_mime_content_type_is_type(type, "message", "global"));
}

std::string SubjectOf(GMimeMessagePart* part) {
  GMimeMessage* message = g_mime_message_part_get_message(part);
  if (message == nullptr) {
    return {};
  }
  const auto raw = RawHeader(GMIME_OBJECT(message), "Subject");
  return raw ? DecodeUnstructuredHeader(*raw) : std::string();
}

/// Bytes taken by lines at the very start that begin with a blank: they
/// continue no header, and GMime finds no message at all after them.
std::size_t LeadingContinuationBytes(std::string_view head) {
  std::size_t pos = 0;
  while (pos < head.size() && (head[pos] == ' ' || head[pos] == '\t')) {
    const auto newline = head.find('\n', pos);
    if (newline == std::string_view::npos) {
      return pos;
    }
    pos = newline + 1;
  }
  return pos;
}

/// The stream the parser reads: the file from `skip` on, and a line break
/// after it when the file does not end in one. Without it GMime keeps the
/// CR of the line break before a closing boundary that ends the file.
GObjectPtr<GMimeStream> ParserInput(const GObjectPtr<GMimeStream>& file, gint64 skip, bool addLineBreak,
                                    bool crlf) {
  auto body = skip > 0 ? GObjectPtr<GMimeStream>::Adopt(g_mime_stream_substream(file.get(), skip, -1)) : file;
  if (!addLineBreak) {
    g_mime_stream_reset(body.get());
    return body;
  }
  const char* lineBreak = crlf ? "\r\n" : "\n";
  auto tail = GObjectPtr<GMimeStream>::Adopt(g_mime_stream_mem_new_with_buffer(lineBreak, crlf ? 2 : 1));
  auto joined = GObjectPtr<GMimeStream>::Adopt(g_mime_stream_cat_new());
  g_mime_stream_cat_add_source(GMIME_STREAM_CAT(joined.get()), body.get());
  g_mime_stream_cat_add_source(GMIME_STREAM_CAT(joined.get()), tail.get());
  g_mime_stream_reset(joined.get());
  return joined;
}

/// Raises `latest` to the offset of every header of `object` that has one.
void RaiseToHeaderOffsets(GMimeObject* object, gint64& latest) {
  GMimeHeaderList* headers = object != nullptr ? g_mime_object_get_header_list(object) : nullptr;
  const int count = headers != nullptr ? g_mime_header_list_get_count(headers) : 0;
  for (int i = 0; i < count; ++i) {
    latest = std::max(latest, g_mime_header_get_offset(g_mime_header_list_get_header_at(headers, i)));
  }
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

} // namespace

struct MessageObject::Impl {
  struct Attachment {
    GObjectPtr<GMimeObject> part;
    std::string fileName;
    std::vector<std::string> boundaries; ///< of the enclosing multiparts
    GObjectPtr<GMimeObject> parent;      ///< the multipart it is in, if any
    int indexInParent = 0;
  };

  std::string path;
  GObjectPtr<GMimeStream> stream;
  GObjectPtr<GMimeMessage> message;
  std::vector<Attachment> attachments;

  void Collect(GMimeObject* object, std::vector<std::string>& boundaries, GMimeObject* parent, int index);
  void CopyStream(GMimeStream* source, const ByteSink& sink) const;
  template <class Decoder>
  void Decode(GMimeStream* source, const ByteSink& sink) const;
  void SaveWholeMessage(const Attachment& attachment, OutputFile& out) const;
  /// One line of the message file.
  struct Line {
    std::string_view text; ///< its first bytes, without the line break
    gint64 start = 0;      ///< offset of its first byte
    gint64 next = 0;       ///< offset of the line after it
    int lineBreak = 1;     ///< bytes of its line break: 1 (LF) or 2 (CR LF)
  };
  /// Gets each line from `start` on; returning false stops.
  using LineVisitor = std::function<bool(const Line& line)>;
  /// Returns false when the stream ended before the visitor stopped.
  bool ScanLines(gint64 start, const LineVisitor& visit) const;
  gint64 AfterHeaderBlock(gint64 start) const;
  gint64 BodyStart(GMimeObject* part) const;
  gint64 ChildBodyStart(GMimeObject* multipart, int index) const;
  bool CopyRawMessage(const Attachment& attachment, OutputFile& out) const;
  void SavePart(GMimePart* part, const std::vector<std::string>& boundaries, const ByteSink& sink) const;
  void DecodeStream(GMimeStream* raw, GMimeContentEncoding encoding, const ByteSink& sink) const;
  GObjectPtr<GMimeStream> LostBody(GMimeObject* part, const std::vector<std::string>& boundaries) const;
  std::string SubjectOfEncodedMessage(GMimePart* part, const std::vector<std::string>& boundaries) const;
  [[noreturn]] void ThrowReadError() const { throw common::Error("Cannot read the message " + path); }
  /// Reads up to kChunkBytes; 0 at the end of the stream.
  ssize_t ReadChunk(GMimeStream* source, char* buffer) const;
};

void MessageObject::Impl::Collect(GMimeObject* object, std::vector<std::string>& boundaries, GMimeObject* parent,
                                  int index) {
  if (object == nullptr) {
    return;
  }
  if (GMIME_IS_MULTIPART(object)) {
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    const char* boundary = g_mime_multipart_get_boundary(multipart);
    boundaries.emplace_back(boundary != nullptr ? boundary : "");
    const int count = g_mime_multipart_get_count(multipart);
    for (int i = 0; i < count; ++i) {
      Collect(g_mime_multipart_get_part(multipart, i), boundaries, object, i);
    }
    boundaries.pop_back();
    return;
  }
  auto name = PartFileName(object);
  if (IsAttachedMessage(object)) {
    std::string subject;
    if (!name) {
      subject = GMIME_IS_MESSAGE_PART(object) ? SubjectOf(GMIME_MESSAGE_PART(object))
                                              : SubjectOfEncodedMessage(GMIME_PART(object), boundaries);
    }
    attachments.push_back({GObjectPtr<GMimeObject>::Borrow(object), name ? *std::move(name) : subject + ".eml",
                           boundaries, GObjectPtr<GMimeObject>::Borrow(parent), index});
  } else if (name || HasAttachmentDisposition(object)) {
    attachments.push_back(
        {GObjectPtr<GMimeObject>::Borrow(object), name ? *std::move(name) : std::string(), boundaries, {}, 0});
  }
}

std::string MessageObject::Impl::SubjectOfEncodedMessage(GMimePart* part,
                                                         const std::vector<std::string>& boundaries) const {
  // GMime leaves a Base64 or quoted-printable attached message as an
  // ordinary part; its header block is decoded here to read the subject.
  constexpr std::size_t kHeadBytes = 64 * 1024;
  std::string head;
  SavePart(part, boundaries, [&](std::string_view bytes) {
    head.append(bytes.substr(0, kHeadBytes - std::min(kHeadBytes, head.size())));
    return head.size() < kHeadBytes;
  });
  auto stream = GObjectPtr<GMimeStream>::Adopt(g_mime_stream_mem_new_with_buffer(head.data(), head.size()));
  auto parser = GObjectPtr<GMimeParser>::Adopt(g_mime_parser_new_with_stream(stream.get()));
  auto message = GObjectPtr<GMimeMessage>::Adopt(g_mime_parser_construct_message(parser.get(), nullptr));
  if (!message) {
    return {};
  }
  const auto raw = RawHeader(GMIME_OBJECT(message.get()), "Subject");
  return raw ? DecodeUnstructuredHeader(*raw) : std::string();
}

ssize_t MessageObject::Impl::ReadChunk(GMimeStream* source, char* buffer) const {
  // A bounded GMime stream answers -1, not 0, once it is at its end.
  if (g_mime_stream_eos(source)) {
    return 0;
  }
  const ssize_t got = g_mime_stream_read(source, buffer, kChunkBytes);
  if (got < 0) {
    if (g_mime_stream_eos(source)) {
      return 0;
    }
    ThrowReadError();
  }
  return got;
}

void MessageObject::Impl::CopyStream(GMimeStream* source, const ByteSink& sink) const {
  auto buffer = std::make_unique<char[]>(kChunkBytes);
  for (;;) {
    const ssize_t got = ReadChunk(source, buffer.get());
    if (got == 0) {
      break;
    }
    if (!sink(std::string_view(buffer.get(), static_cast<std::size_t>(got)))) {
      return;
    }
  }
}

template <class Decoder>
void MessageObject::Impl::Decode(GMimeStream* source, const ByteSink& sink) const {
  auto buffer = std::make_unique<char[]>(kChunkBytes);
  Decoder decoder;
  std::string decoded;
  decoded.reserve(kChunkBytes);
  for (;;) {
    const ssize_t got = ReadChunk(source, buffer.get());
    if (got == 0) {
      break;
    }
    decoded.clear();
    decoder.Decode(std::string_view(buffer.get(), static_cast<std::size_t>(got)), decoded);
    if (!sink(decoded)) {
      return;
    }
  }
  decoded.clear();
  decoder.Finish(decoded);
  sink(decoded);
}

void MessageObject::Impl::SavePart(GMimePart* part, const std::vector<std::string>& boundaries,
                                   const ByteSink& sink) const {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  GMimeStream* raw = content != nullptr ? g_mime_data_wrapper_get_stream(content) : nullptr;
  if (raw != nullptr) {
    DecodeStream(raw, g_mime_data_wrapper_get_encoding(content), sink);
    return;
  }
  auto lost = LostBody(GMIME_OBJECT(part), boundaries);
  if (lost) {
    DecodeStream(lost.get(), g_mime_part_get_content_encoding(part), sink);
  }
}

void MessageObject::Impl::DecodeStream(GMimeStream* raw, GMimeContentEncoding encoding, const ByteSink& sink) const {
  if (g_mime_stream_reset(raw) < 0) {
    ThrowReadError();
  }
  switch (encoding) {
  case GMIME_CONTENT_ENCODING_BASE64:
    // GMime's own Base64 filter stops at the first "=", which loses the
    // rest of a body written in padded chunks.
    Decode<Base64StreamDecoder>(raw, sink);
    break;
  case GMIME_CONTENT_ENCODING_UUENCODE:
    Decode<UudecodeStreamDecoder>(raw, sink);
    break;
  case GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE: {
    auto filtered = GObjectPtr<GMimeStream>::Adopt(g_mime_stream_filter_new(raw));
    auto decoder = GObjectPtr<GMimeFilter>::Adopt(g_mime_filter_basic_new(encoding, FALSE));
    g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered.get()), decoder.get());
    CopyStream(filtered.get(), sink);
    break;
  }
  default:
    CopyStream(raw, sink);
    break;
  }
}

GObjectPtr<GMimeStream> MessageObject::Impl::LostBody(GMimeObject* part,
                                                      const std::vector<std::string>& boundaries) const {
  // GMime keeps no body for a part whose header block runs straight into
  // it without an empty line. Read as mail readers do, the body begins at
  // the first line after the headers that is no header line, and ends at
  // the delimiter line of the multipart around it.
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
  return GObjectPtr<GMimeStream>::Adopt(g_mime_stream_substream(stream.get(), start, end));
}

bool MessageObject::Impl::ScanLines(gint64 start, const LineVisitor& visit) const {
  constexpr std::size_t kHeadBytes = 1024;
  auto raw = GObjectPtr<GMimeStream>::Adopt(g_mime_stream_substream(stream.get(), start, -1));
  if (!raw || g_mime_stream_reset(raw.get()) < 0) {
    return false;
  }
  auto buffer = std::make_unique<char[]>(kChunkBytes);
  gint64 position = start;
  Line line;
  line.start = start;
  std::string head;
  bool lastWasCr = false;
  for (;;) {
    const ssize_t got = ReadChunk(raw.get(), buffer.get());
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

gint64 MessageObject::Impl::AfterHeaderBlock(gint64 start) const {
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

gint64 MessageObject::Impl::BodyStart(GMimeObject* part) const {
  // The body begins after the empty line that ends the part's header
  // block, which follows the part's last header. GMime files the message's
  // own headers apart from the Content-* ones of its body part.
  gint64 latest = -1;
  RaiseToHeaderOffsets(part, latest);
  if (part == g_mime_message_get_mime_part(message.get())) {
    RaiseToHeaderOffsets(GMIME_OBJECT(message.get()), latest);
  }
  return latest < 0 ? -1 : AfterHeaderBlock(latest);
}

gint64 MessageObject::Impl::ChildBodyStart(GMimeObject* multipart, int index) const {
  // Counts the delimiter lines of the multipart's own body up to the
  // child's, then skips the child's header block.
  const char* boundary = GMIME_IS_MULTIPART(multipart) ? g_mime_multipart_get_boundary(GMIME_MULTIPART(multipart))
                                                       : nullptr;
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

bool MessageObject::Impl::CopyRawMessage(const Attachment& attachment, OutputFile& out) const {
  // The attached message is the part's body as it stands in the file, up
  // to the delimiter line of the multipart around it. A part without
  // headers of its own (in a digest) begins with the message itself.
  gint64 start = BodyStart(attachment.part.get());
  if (start < 0) {
    GMimeMessage* message = g_mime_message_part_get_message(GMIME_MESSAGE_PART(attachment.part.get()));
    start = message != nullptr ? MessageStart(message) : -1;
  }
  if (start < 0 && attachment.parent) {
    // GMime kept no position (it read the message's first line as a
    // broken header): count the delimiters of the multipart around it.
    start = ChildBodyStart(attachment.parent.get(), attachment.indexInParent);
  }
  if (start < 0) {
    return false;
  }
  auto raw = GObjectPtr<GMimeStream>::Adopt(g_mime_stream_substream(stream.get(), start, -1));
  if (!raw || g_mime_stream_reset(raw.get()) < 0) {
    return false;
  }
  BoundaryCutter cutter(attachment.boundaries, [&out](std::string_view bytes) { out.Write(bytes); });
  auto buffer = std::make_unique<char[]>(kChunkBytes);
  for (;;) {
    const ssize_t got = ReadChunk(raw.get(), buffer.get());
    if (got == 0 || !cutter.Feed(std::string_view(buffer.get(), static_cast<std::size_t>(got)))) {
      break;
    }
  }
  cutter.Finish();
  return true;
}

void MessageObject::Impl::SaveWholeMessage(const Attachment& attachment, OutputFile& out) const {
  if (!CopyRawMessage(attachment, out)) {
    throw common::Error("Cannot find the text of an attached message in " + path);
  }
}

MessageObject::MessageObject() : m_impl(std::make_unique<Impl>()) {}

MessageObject::~MessageObject() = default;

void MessageObject::LoadFromFile(const std::string& path) {
  InitGMime();
  m_impl = std::make_unique<Impl>();
  m_impl->path = path;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    throw common::ErrnoError("Cannot open " + path);
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    throw common::Error("Cannot open " + path + ": not a message file");
  }
  // The stream owns the descriptor from here on.
  auto file = GObjectPtr<GMimeStream>::Adopt(g_mime_stream_fs_new(fd));

  char head[4096];
  const ssize_t got = g_mime_stream_read(file.get(), head, sizeof head);
  if (got < 0) {
    throw common::ErrnoError("Cannot read " + path);
  }
  const std::string_view start(head, static_cast<std::size_t>(got));
  const auto newline = start.find('\n');
  const bool crlf = newline != std::string_view::npos && newline > 0 && start[newline - 1] == '\r';
  const std::size_t skip = LeadingContinuationBytes(start);
  char last = '\n';
  if (info.st_size > 0 && ::pread(fd, &last, 1, info.st_size - 1) != 1) {
    throw common::ErrnoError("Cannot read " + path);
  }
  auto stream = ParserInput(file, static_cast<gint64>(skip), last != '\n', crlf);

  auto parser = GObjectPtr<GMimeParser>::Adopt(g_mime_parser_new_with_stream(stream.get()));
  g_mime_parser_set_persist_stream(parser.get(), TRUE);
  m_impl->message = GObjectPtr<GMimeMessage>::Adopt(g_mime_parser_construct_message(parser.get(), nullptr));
  m_impl->stream = std::move(stream);
  if (m_impl->message) {
    std::vector<std::string> boundaries;
    m_impl->Collect(g_mime_message_get_mime_part(m_impl->message.get()), boundaries, nullptr, 0);
  }
}

std::size_t MessageObject::AttachmentCount() const { return m_impl->attachments.size(); }

const std::string& MessageObject::FileName(std::size_t index) const {
  return m_impl->attachments.at(index).fileName;
}

void MessageObject::SaveContent(std::size_t index, OutputFile& out) const {
  GMimeObject* object = m_impl->attachments.at(index).part.get();
  if (GMIME_IS_MESSAGE_PART(object)) {
    m_impl->SaveWholeMessage(m_impl->attachments.at(index), out);
  } else if (GMIME_IS_PART(object)) {
    m_impl->SavePart(GMIME_PART(object), m_impl->attachments.at(index).boundaries, [&out](std::string_view bytes) {
      out.Write(bytes);
      return true;
    });
  }
}

} // namespace pw::extract
