// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mime/message_source.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

#include "common/error.h"
#include "common/file_io.h"

namespace pw::extract::mime {

namespace {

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

/// The stream the parser reads: the file from `skip` on, and `appended`,
/// the line break the file lacks at its end, if any. Without it GMime keeps
/// the CR of the line break before a closing boundary that ends the file.
GObjectPtr<GMimeStream> ParserInput(const GObjectPtr<GMimeStream>& file, gint64 skip, const std::string& appended) {
  auto body = skip > 0 ? GObjectPtr<GMimeStream>::Adopt(g_mime_stream_substream(file.get(), skip, -1)) : file;
  if (appended.empty()) {
    g_mime_stream_reset(body.get());
    return body;
  }
  auto tail = GObjectPtr<GMimeStream>::Adopt(g_mime_stream_mem_new_with_buffer(appended.data(), appended.size()));
  auto joined = GObjectPtr<GMimeStream>::Adopt(g_mime_stream_cat_new());
  g_mime_stream_cat_add_source(GMIME_STREAM_CAT(joined.get()), body.get());
  g_mime_stream_cat_add_source(GMIME_STREAM_CAT(joined.get()), tail.get());
  g_mime_stream_reset(joined.get());
  return joined;
}

/// What the first bytes of a message file tell: whether its first line
/// ends in CR LF, and how many bytes of lines at its start continue no
/// header (they are skipped).
struct MessageHead {
  bool crlf = false;
  std::size_t skip = 0;
};

MessageHead ExamineHead(std::string_view head) {
  head = head.substr(0, 4096);
  const auto newline = head.find('\n');
  return {newline != std::string_view::npos && newline > 0 && head[newline - 1] == '\r',
          LeadingContinuationBytes(head)};
}

/// What a large message file needs before it is parsed: the bytes of lines
/// at its start that are skipped, and the line break it lacks at its end
/// (empty when it ends in one).
struct LargeFileFacts {
  gint64 skip = 0;
  std::string appended;
};

LargeFileFacts ReadLargeFileFacts(GMimeStream* file, gint64 size, const std::string& path) {
  char head[4096];
  const ssize_t got = g_mime_stream_read(file, head, sizeof head);
  char last = '\n';
  if (got < 0 || (size > 0 && common::PreadAll(GMIME_STREAM_FS(file)->fd, &last, 1, size - 1) != 1)) {
    throw common::ErrnoError("Cannot read", path);
  }
  const MessageHead examined = ExamineHead(std::string_view(head, static_cast<std::size_t>(got)));
  return {static_cast<gint64>(examined.skip), last == '\n' ? "" : examined.crlf ? "\r\n" : "\n"};
}

} // namespace

/// The parser's input for a message read whole: the file's bytes after
/// the skipped lines, and a line break when the file does not end in one,
/// in one memory stream. Closes `fd`; throws common::Error naming `path`
/// when the file cannot be read.
GObjectPtr<GMimeStream> MessageSource::ReadWhole(int fd, gint64 size, const std::string& path) {
  GByteArray* bytes = g_byte_array_sized_new(static_cast<guint>(size) + 2);
  auto stream = GObjectPtr<GMimeStream>::Adopt(g_mime_stream_mem_new_with_byte_array(bytes));
  g_byte_array_set_size(bytes, static_cast<guint>(size));
  const ssize_t got = common::ReadAll(fd, reinterpret_cast<char*>(bytes->data), static_cast<std::size_t>(size));
  if (got < 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    throw common::ErrnoError("Cannot read", path);
  }
  const auto have = static_cast<std::size_t>(got); // fewer when the file shrank meanwhile
  ::close(fd);
  g_byte_array_set_size(bytes, static_cast<guint>(have));
  PrepareWhole(bytes);
  return ParserInputOfWhole(std::move(stream));
}

GObjectPtr<GMimeStream> MessageSource::OpenText(std::string_view text) {
  GByteArray* bytes = g_byte_array_sized_new(static_cast<guint>(text.size()) + 2);
  auto stream = GObjectPtr<GMimeStream>::Adopt(g_mime_stream_mem_new_with_byte_array(bytes));
  g_byte_array_append(bytes, reinterpret_cast<const guint8*>(text.data()), static_cast<guint>(text.size()));
  PrepareWhole(bytes);
  return ParserInputOfWhole(std::move(stream));
}

GObjectPtr<GMimeStream> MessageSource::ParserInputOfWhole(GObjectPtr<GMimeStream> whole) {
  g_mime_stream_reset(whole.get());
  if (m_wholeBytes == nullptr) {
    return whole; // lines skipped at its start: offsets in the text are no file offsets
  }
  // Offsets in the whole text are file offsets; after the file's bytes
  // comes the line break added for the parser, as in ReadSkeleton.
  SkeletonBuilder builder(0, m_wholeBytes->len, nullptr, kInMemoryRunBytes);
  builder.Feed(std::string_view(reinterpret_cast<const char*>(m_wholeBytes->data), m_wholeBytes->len));
  auto skeleton = builder.Finish();
  if (!skeleton || skeleton->joins.size() < 2) {
    return whole; // nothing left out
  }
  m_file = std::move(whole);
  m_fileSize = static_cast<gint64>(m_wholeSize);
  return TakeSkeleton(*std::move(skeleton));
}

GObjectPtr<GMimeStream> MessageSource::TakeSkeleton(MessageSkeleton skeleton) {
  m_skeleton = std::move(skeleton);
  auto text = GObjectPtr<GMimeStream>::Adopt(
      g_mime_stream_mem_new_with_buffer(m_skeleton->text.data(), m_skeleton->text.size()));
  m_skeletonBytes = GMIME_STREAM_MEM(text.get())->buffer;
  m_skeleton->text = std::string(); // the stream holds its own copy
  return text;
}

void MessageSource::PrepareWhole(GByteArray* bytes) {
  const std::size_t have = bytes->len;
  const std::string_view text(reinterpret_cast<const char*>(bytes->data), have);
  const MessageHead head = ExamineHead(text);
  if (have > 0 && text.back() != '\n') {
    m_appended = head.crlf ? "\r\n" : "\n";
    g_byte_array_append(bytes, reinterpret_cast<const guint8*>(m_appended.data()),
                        static_cast<guint>(m_appended.size()));
  }
  m_parsedBytes = bytes;
  if (head.skip > 0) {
    g_byte_array_remove_range(bytes, 0, static_cast<guint>(head.skip));
  } else {
    m_wholeBytes = bytes;
    m_wholeSize = have;
  }
}

GObjectPtr<GMimeStream> MessageSource::Open(int fd, const struct stat& info, const std::string& path,
                                            LongRunSink* longRuns) {
  if (S_ISREG(info.st_mode) && info.st_size <= kInMemoryBytes) {
    return ReadWhole(fd, info.st_size, path);
  }
  m_file = GObjectPtr<GMimeStream>::Adopt(g_mime_stream_fs_new(fd));
  m_fileSize = S_ISREG(info.st_mode) ? info.st_size : 0;
  const LargeFileFacts facts = ReadLargeFileFacts(m_file.get(), m_fileSize, path);
  m_appended = facts.appended;
  m_skip = facts.skip;
  if (S_ISREG(info.st_mode)) {
    // The parser reads the structure only; bodies are read once, and the
    // long Base64 ones handed to `longRuns` as they pass.
    if (auto skeleton = ReadSkeleton(fd, static_cast<std::uint64_t>(facts.skip), m_appended,
                                     static_cast<std::size_t>(kInMemoryBytes), longRuns, path)) {
      return TakeSkeleton(*std::move(skeleton));
    }
    // Too much text besides Base64 runs: the file is parsed. Runs handed
    // on are never asked for (no body is in a skeleton).
  }
  return ParserInput(m_file, facts.skip, m_appended);
}

bool MessageSource::InSkeleton(GMimeStream* raw) const {
  return m_skeletonBytes != nullptr && GMIME_IS_STREAM_MEM(raw) && GMIME_STREAM_MEM(raw)->buffer == m_skeletonBytes;
}

MessageSource::FileSpan MessageSource::SpanInFile(GMimeStream* raw) const {
  const auto length = static_cast<gint64>(m_skeletonBytes->len);
  const gint64 end = raw->bound_end < 0 ? length : std::min(raw->bound_end, length);
  const gint64 from = std::clamp<gint64>(raw->position, 0, end);
  return {static_cast<gint64>(m_skeleton->FileOffset(static_cast<std::uint64_t>(from))),
          static_cast<gint64>(m_skeleton->FileOffset(static_cast<std::uint64_t>(end)))};
}

GObjectPtr<GMimeStream> MessageSource::FileBytes(GMimeStream* raw) const {
  if (!InSkeleton(raw)) {
    return WithoutAppended(raw);
  }
  // A span that takes in the line break added after the file's last byte
  // ends at the file's end.
  const auto [from, to] = SpanInFile(raw);
  auto bytes = GObjectPtr<GMimeStream>::Adopt(
      g_mime_stream_substream(m_file.get(), std::min(from, m_fileSize), std::min(to, m_fileSize)));
  g_mime_stream_reset(bytes.get());
  return bytes;
}

GObjectPtr<GMimeStream> MessageSource::WithoutAppended(GMimeStream* raw) const {
  // The parser needs the line break added after the file's last byte to
  // see a closing delimiter there; a body or attached message that runs
  // to the end of the file ends without it, as the file does.
  const auto added = static_cast<gint64>(m_appended.size());
  if (added > 0 && m_parsedBytes != nullptr && GMIME_IS_STREAM_MEM(raw) &&
      GMIME_STREAM_MEM(raw)->buffer == m_parsedBytes) {
    // Read whole: the line break ends the buffer.
    const auto length = static_cast<gint64>(m_parsedBytes->len);
    const gint64 end = raw->bound_end < 0 ? length : std::min(raw->bound_end, length);
    if (end > length - added) {
      auto bytes = GObjectPtr<GMimeStream>::Adopt(
          g_mime_stream_substream(raw, std::min(raw->position, length - added), length - added));
      g_mime_stream_reset(bytes.get());
      return bytes;
    }
  } else if (added > 0 && GMIME_IS_STREAM_CAT(raw)) {
    // Parsed from the file joined with the line break: a piece of both
    // (a piece of the file alone is a stream of the file) ends with it.
    const gint64 length = g_mime_stream_length(raw);
    auto bytes = GObjectPtr<GMimeStream>::Adopt(
        g_mime_stream_substream(raw, raw->bound_start, raw->bound_start + std::max<gint64>(0, length - added)));
    g_mime_stream_reset(bytes.get());
    return bytes;
  }
  return GObjectPtr<GMimeStream>::Borrow(raw);
}

std::optional<std::string_view> MessageSource::WholeText() const {
  if (m_wholeBytes == nullptr) {
    return std::nullopt;
  }
  return std::string_view(reinterpret_cast<const char*>(m_wholeBytes->data), m_wholeSize);
}

} // namespace pw::extract::mime
