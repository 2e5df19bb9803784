// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mime/uuencoded_text.h"

#include <algorithm>

#include "extract/decode/uudecode_stream_decoder.h"

namespace pw::extract::mime {

namespace {

/// The encoding the text is read through: uuencode is the text itself.
GMimeContentEncoding TextEncoding(GMimeContentEncoding encoding) {
  return encoding == GMIME_CONTENT_ENCODING_UUENCODE ? GMIME_CONTENT_ENCODING_DEFAULT : encoding;
}

/// True when the body's bytes are its text (no transfer encoding to undo).
bool IsTextAsWritten(GMimeContentEncoding encoding) {
  return encoding != GMIME_CONTENT_ENCODING_BASE64 && encoding != GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE;
}

} // namespace

bool IsPlainTextPart(GMimeObject* object) {
  GMimeContentType* type = GMIME_IS_PART(object) ? g_mime_object_get_content_type(object) : nullptr;
  return type != nullptr && g_mime_content_type_is_type(type, "text", "plain");
}

std::vector<decode::UuencodeBlock> FindUuencodedBlocks(GMimeStream* raw, GMimeContentEncoding encoding,
                                                       const std::string& path) {
  decode::UuencodeBlockScanner scanner;
  DecodeStream(
      raw, TextEncoding(encoding),
      [&scanner](std::string_view text) {
        scanner.Feed(text);
        return true;
      },
      path);
  scanner.Finish();
  return scanner.blocks();
}

EncodedEnd SaveUuencodedBlock(GMimeStream* raw, GMimeContentEncoding encoding, const decode::UuencodeBlock& block,
                              const ByteSink& sink, const std::string& path) {
  decode::UudecodeStreamDecoder decoder;
  std::string decoded;
  bool more = true;
  const auto decodeText = [&](std::string_view text) {
    decoded.clear();
    decoder.Decode(text, decoded);
    return more = sink(decoded);
  };
  if (IsTextAsWritten(encoding)) {
    // The block's lines are read where they lie: a text of many blocks is
    // not read again from its start for each.
    const auto start = raw->bound_start < 0 ? 0 : raw->bound_start;
    auto lines = GObjectPtr<GMimeStream>::Adopt(
        g_mime_stream_substream(raw, start + static_cast<gint64>(block.begin), start + static_cast<gint64>(block.end)));
    DecodeStream(lines.get(), GMIME_CONTENT_ENCODING_DEFAULT, decodeText, path);
  } else {
    std::uint64_t at = 0; // offset of the next piece in the text
    DecodeStream(
        raw, encoding,
        [&](std::string_view text) {
          const std::uint64_t from = std::clamp(block.begin, at, at + text.size());
          const std::uint64_t to = std::clamp(block.end, at, at + text.size());
          if (from < to && !decodeText(text.substr(from - at, to - from))) {
            return false;
          }
          at += text.size();
          return at < block.end;
        },
        path);
  }
  if (more) {
    decoded.clear();
    decoder.Finish(decoded);
    sink(decoded);
  }
  return block.cutShort ? EncodedEnd::CutShort : EncodedEnd::Whole;
}

} // namespace pw::extract::mime
