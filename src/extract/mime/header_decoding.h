// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Decoding of the header texts that name attachments: RFC 2047 encoded
// words, RFC 2231 parameters with continuations and charsets, and raw 8-bit
// bytes. Written here rather than taken from GMime because GMime 3.2.13
// gets two common forms wrong: Base64 encoded words whose first word ends in
// "=" padding (only that word is decoded) and encoded words split across
// RFC 2231 continuations (garbled).

namespace pw::extract::mime {

/// Converts `bytes` from `charset` (as a message names it) to UTF-8. Nothing when the charset is
/// unknown. A byte the charset has no character for gives nothing too, or
/// with `lossy` U+FFFD in its place.
std::optional<std::string> ConvertToUtf8(std::string_view bytes, std::string_view charset, bool lossy);

/// Decodes every RFC 2047 encoded word in `text` (also inside a word, as
/// mailers write them in file names), as UTF-8. Whitespace between two
/// adjacent encoded words is dropped; adjacent words of one charset are
/// joined before conversion, so a character split across two words
/// survives. Each Base64 word is decoded on its own, padding and all. Text
/// outside encoded words is read by decode::Raw8BitToUtf8.
std::string DecodeEncodedWords(std::string_view text);

/// The decoded value of parameter `name` (matched ignoring case) of a raw
/// structured header value such as `attachment; filename="a.pdf"` (folding
/// line breaks allowed). RFC 2231 continuations (`name*0`, `name*1*`, ...)
/// are joined before anything is decoded, their charset applied, and then
/// RFC 2047 encoded words decoded. Nothing when the parameter is absent; the
/// empty text when it is present but empty.
std::optional<std::string> DecodeHeaderParameter(std::string_view rawValue, std::string_view name);

/// An unstructured header (Subject) as UTF-8: unfolded, trimmed, encoded
/// words decoded.
std::string DecodeUnstructuredHeader(std::string_view rawValue);

/// A part's own file name, decoded from the raw values of its
/// Content-Disposition (`filename`) and Content-Type (`name`) headers, each
/// absent when the part has no such header: the disposition's, else (when
/// absent or empty) the content type's. The empty text when both are empty
/// or one is empty and the other absent; nothing when it has neither.
std::optional<std::string> PartFileName(std::optional<std::string_view> disposition,
                                        std::optional<std::string_view> contentType);

/// True when the raw Content-Disposition value says "attachment" (ignoring
/// case and blanks).
bool IsAttachmentDisposition(std::string_view rawValue);

} // namespace pw::extract::mime
