// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mime/stream_reading.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "common/error.h"
#include "common/file_io.h"
#include "extract/decode/base64_lenient.h"
#include "extract/decode/uudecode_stream_decoder.h"

namespace pw::extract::mime {

namespace {

[[noreturn]] void ThrowReadError(const std::string& path) {
  throw common::Error("Cannot read the message " + path, path);
}

/// Encoded bytes taken at a time from a body in memory or in a file.
constexpr std::size_t kEncodedBlockBytes = 256 * 1024;

/// Passes the rest of `raw` to `visit` straight from memory
/// (a memory stream) or in large reads (a file stream): GMime's own reads
/// come 4 KiB at a time with a seek before each. False, having passed
/// nothing, for any other kind of stream.
bool ForEachRawBlock(GMimeStream* raw, const ByteSink& visit, const std::string& path) {
  const gint64 start = raw->position; // the rest of the stream, as GMime would read it
  if (auto body = InMemory(raw, start)) {
    while (!body->empty()) {
      const std::size_t take = std::min(body->size(), kEncodedBlockBytes);
      if (!visit(body->substr(0, take))) {
        break;
      }
      body->remove_prefix(take);
    }
    return true;
  }
  if (GMIME_IS_STREAM_FS(raw)) {
    const int fd = GMIME_STREAM_FS(raw)->fd;
    auto buffer = std::make_unique_for_overwrite<char[]>(kEncodedBlockBytes);
    for (gint64 at = start; raw->bound_end < 0 || at < raw->bound_end;) {
      const gint64 left = raw->bound_end < 0 ? static_cast<gint64>(kEncodedBlockBytes) : raw->bound_end - at;
      const ssize_t got =
          common::PreadAll(fd, buffer.get(), static_cast<std::size_t>(std::min<gint64>(left, kEncodedBlockBytes)), at);
      if (got < 0) {
        ThrowReadError(path);
      }
      if (got == 0 || !visit(std::string_view(buffer.get(), static_cast<std::size_t>(got)))) {
        break;
      }
      at += got;
    }
    return true;
  }
  return false;
}

/// Passes on the bytes of the decoder's unfinished last group and tells
/// whether the text stopped inside a group or body.
template <class Decoder>
EncodedEnd FinishDecoding(Decoder& decoder, const ByteSink& sink) {
  const EncodedEnd end = decoder.Unfinished() ? EncodedEnd::CutShort : EncodedEnd::Whole;
  std::string tail;
  decoder.Finish(tail);
  sink(tail);
  return end;
}

/// Base64 bodies in memory or in a file decode block by block into one
/// reused buffer; nothing when `source` is another kind of stream.
std::optional<EncodedEnd> DecodeBase64Blocks(GMimeStream* source, const ByteSink& sink, const std::string& path) {
  decode::Base64StreamDecoder decoder;
  auto decoded = std::make_unique_for_overwrite<char[]>(decode::Base64StreamDecoder::DecodedRoom(kEncodedBlockBytes));
  bool more = true;
  const bool direct = ForEachRawBlock(
      source,
      [&](std::string_view block) {
        more = sink(std::string_view(decoded.get(), decoder.DecodeInto(block, decoded.get())));
        return more;
      },
      path);
  if (!direct) {
    return std::nullopt;
  }
  return more ? FinishDecoding(decoder, sink) : EncodedEnd::Whole;
}

template <class Decoder>
EncodedEnd DecodeWith(GMimeStream* source, const ByteSink& sink, const std::string& path) {
  auto buffer = std::make_unique_for_overwrite<char[]>(kChunkBytes);
  Decoder decoder;
  std::string decoded;
  decoded.reserve(kChunkBytes);
  for (;;) {
    const ssize_t got = ReadChunk(source, buffer.get(), path);
    if (got == 0) {
      break;
    }
    decoded.clear();
    decoder.Decode(std::string_view(buffer.get(), static_cast<std::size_t>(got)), decoded);
    if (!sink(decoded)) {
      return EncodedEnd::Whole;
    }
  }
  return FinishDecoding(decoder, sink);
}

} // namespace

std::optional<std::string_view> InMemory(GMimeStream* stream, gint64 from) {
  if (!GMIME_IS_STREAM_MEM(stream) || GMIME_STREAM_MEM(stream)->buffer == nullptr) {
    return std::nullopt;
  }
  const GByteArray* bytes = GMIME_STREAM_MEM(stream)->buffer;
  const auto length = static_cast<gint64>(bytes->len);
  const gint64 end = stream->bound_end < 0 ? length : std::min(stream->bound_end, length);
  const gint64 at = std::clamp<gint64>(from, 0, end);
  return std::string_view(reinterpret_cast<const char*>(bytes->data) + at, static_cast<std::size_t>(end - at));
}

ssize_t ReadChunk(GMimeStream* source, char* buffer, const std::string& path) {
  // A bounded GMime stream answers -1, not 0, once it is at its end.
  if (g_mime_stream_eos(source)) {
    return 0;
  }
  const ssize_t got = g_mime_stream_read(source, buffer, kChunkBytes);
  if (got < 0) {
    if (g_mime_stream_eos(source)) {
      return 0;
    }
    ThrowReadError(path);
  }
  return got;
}

void CopyStream(GMimeStream* source, const ByteSink& sink, const std::string& path) {
  if (ForEachRawBlock(source, sink, path)) {
    return;
  }
  auto buffer = std::make_unique_for_overwrite<char[]>(kChunkBytes);
  for (;;) {
    const ssize_t got = ReadChunk(source, buffer.get(), path);
    if (got == 0 || !sink(std::string_view(buffer.get(), static_cast<std::size_t>(got)))) {
      return;
    }
  }
}

bool EveryPiece(GMimeStream* source, const ByteSink& test, const std::string& path) {
  bool passed = true;
  CopyStream(
      source, [&](std::string_view piece) { return passed = test(piece); }, path);
  return passed;
}

EncodedEnd DecodeStream(GMimeStream* raw, GMimeContentEncoding encoding, const ByteSink& sink,
                        const std::string& path) {
  if (g_mime_stream_reset(raw) < 0) {
    ThrowReadError(path);
  }
  switch (encoding) {
  case GMIME_CONTENT_ENCODING_BASE64:
    if (const auto end = DecodeBase64Blocks(raw, sink, path)) {
      return *end;
    }
    return DecodeWith<decode::Base64StreamDecoder>(raw, sink, path);
  case GMIME_CONTENT_ENCODING_UUENCODE:
    return DecodeWith<decode::UudecodeStreamDecoder>(raw, sink, path);
  case GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE: {
    auto filtered = GObjectPtr<GMimeStream>::Adopt(g_mime_stream_filter_new(raw));
    auto decoder = GObjectPtr<GMimeFilter>::Adopt(g_mime_filter_basic_new(encoding, FALSE));
    g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered.get()), decoder.get());
    CopyStream(filtered.get(), sink, path);
    return EncodedEnd::Whole;
  }
  default:
    CopyStream(raw, sink, path);
    return EncodedEnd::Whole;
  }
}

} // namespace pw::extract::mime
