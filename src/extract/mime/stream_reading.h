// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Streamed reading and decoding of GMime streams. Private to extract/mime.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "extract/mime/encoded_end.h"
#include "extract/mime/gmime_ptr.h"

namespace pw::extract::mime {

/// Size of the pieces read from a message file.
inline constexpr std::size_t kChunkBytes = 64 * 1024;

/// Where content goes, piece by piece; returning false stops the reading.
using ByteSink = std::function<bool(std::string_view)>;

/// The bytes of the memory stream `stream` from its offset `from` (clamped
/// to the stream) to its end, where they lie; nothing for another kind of
/// stream. Valid while the stream's buffer is.
std::optional<std::string_view> InMemory(GMimeStream* stream, gint64 from);

/// Reads up to kChunkBytes of `source` into `buffer`; 0 at its end. Throws
/// common::Error naming the message file `path` when the read fails.
ssize_t ReadChunk(GMimeStream* source, char* buffer, const std::string& path);

/// Passes the rest of `source` to `sink` unchanged. Throws as ReadChunk.
void CopyStream(GMimeStream* source, const ByteSink& sink, const std::string& path);

/// True when every piece of the rest of `source` passes `test` (the reading
/// stops at the first that does not). Throws as ReadChunk.
bool EveryPiece(GMimeStream* source, const ByteSink& test, const std::string& path);

/// Passes the whole body `raw`, decoded from `encoding`, to `sink`: Base64
/// and uuencode through our own decoders (GMime's lose the rest of padded
/// chunks and of lines short of trailing blanks), quoted-printable through
/// GMime's, anything else unchanged. Tells whether the Base64 or uuencoded
/// text stops short (Whole when `sink` stopped the reading, or for other
/// encodings). Throws as ReadChunk.
EncodedEnd DecodeStream(GMimeStream* raw, GMimeContentEncoding encoding, const ByteSink& sink, const std::string& path);

} // namespace pw::extract::mime
