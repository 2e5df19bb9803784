/*
 * Reads a GMime stream in blocks of kChunkBytes and hands each block to a ByteSink, decoding the
 * transfer encoding on the way when asked. DecodeStream rewinds the stream and picks the path:
 * Base64 and uuencode go through this project's streaming decoders, quoted-printable through a
 * GMime filter stream, and any other encoding is copied as it is. Every loop reads through
 * ReadChunk, which turns the end of the stream into 0 and any other failure into a common::Error
 * naming the message. A sink that returns false stops the copy.
 */
#include "extract/gmime_reading.h"

#include <memory>

#include "common/error.h"
#include "extract/base64.h"
#include "extract/uudecode_stream_decoder.h"

namespace pw::extract {

namespace {

[[noreturn]] void ThrowReadError(const std::string& path) {
  throw common::Error("Cannot read the message " + path);
}

template <class Decoder>
void DecodeWith(GMimeStream* source, const ByteSink& sink, const std::string& path) {
  auto buffer = std::make_unique<char[]>(kChunkBytes);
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
    // A refused chunk ends the whole decode: Finish is skipped, so bytes the decoder still holds
    // are never passed on.
    if (!sink(decoded)) {
      return;
    }
  }
  decoded.clear();
  decoder.Finish(decoded);
  sink(decoded);
}

} // namespace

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
  auto buffer = std::make_unique<char[]>(kChunkBytes);
  for (;;) {
    const ssize_t got = ReadChunk(source, buffer.get(), path);
    if (got == 0 || !sink(std::string_view(buffer.get(), static_cast<std::size_t>(got)))) {
      return;
    }
  }
}

void DecodeStream(GMimeStream* raw, GMimeContentEncoding encoding, const ByteSink& sink, const std::string& path) {
  // Rewinding first makes every encoding start from the first byte of the part, even if the stream
  // was read before; a failed reset is reported as a read error.
  if (g_mime_stream_reset(raw) < 0) {
    ThrowReadError(path);
  }
  switch (encoding) {
  case GMIME_CONTENT_ENCODING_BASE64:
    DecodeWith<Base64StreamDecoder>(raw, sink, path);
    break;
  case GMIME_CONTENT_ENCODING_UUENCODE:
    DecodeWith<UudecodeStreamDecoder>(raw, sink, path);
    break;
  case GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE: {
    auto filtered = GObjectPtr<GMimeStream>::Adopt(g_mime_stream_filter_new(raw));
    auto decoder = GObjectPtr<GMimeFilter>::Adopt(g_mime_filter_basic_new(encoding, FALSE));
    g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered.get()), decoder.get());
    CopyStream(filtered.get(), sink, path);
    break;
  }
  default:
    CopyStream(raw, sink, path);
    break;
  }
}

} // namespace pw::extract
