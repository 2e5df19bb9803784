// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The structure of a message whose MIME form leaves no room for doubt, read
// without building GMime's object tree: building and freeing that tree is
// most of what a small message costs. Only forms that GMime is known to
// read the same way are taken (see ReadPlainStructure); anything else is
// left to GMime. Plain text in, plain text out: no GMime here. Private to
// extract/mime.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pw::extract::mime {

/// One leaf part of a plainly formed message.
struct PlainLeaf {
  std::string partNumber;  ///< as IMAP counts parts ("1", "2.1")
  std::string contentType; ///< "type/subtype" in lower case; "text/plain" when the part names none
  /// Raw header values as GMime keeps them: from after the colon to the
  /// end of the header's last line, line break included.
  std::optional<std::string_view> contentTypeValue;
  std::optional<std::string_view> dispositionValue;
  std::optional<std::string_view> contentIdValue;
  std::string disposition;      ///< the disposition's token as written ("inline"); empty without one
  std::string transferEncoding; ///< the transfer encoding's token as written; empty without one
  std::size_t bodyStart = 0;    ///< offsets in the message text
  std::size_t bodyEnd = 0;
  std::vector<std::string> boundaries; ///< of the multiparts around it, outermost first
};

/// The leaves of a plainly formed message, in the order they appear.
struct PlainStructure {
  std::size_t headerEnd = 0; ///< the message's own header block ends here, with its empty line
  std::vector<PlainLeaf> leaves;
};

/// Multipart nesting beyond this is left to GMime.
inline constexpr std::size_t kDeepestPlainNesting = 32;

/// The structure of `text`, a whole message, when its form is plain:
/// - every line ends in a line feed, and a carriage return stands only
///   right before one;
/// - every header block holds only printable ASCII and blanks, each line is
///   a field ("Name:" with a name of visible characters) or folds the one
///   before, and it ends with an empty line; Content-Type,
///   Content-Disposition, Content-Transfer-Encoding and Content-ID stand at
///   most once in it;
/// - Content-Type is "type/subtype" with well-formed parameters, and no
///   part is an attached message (message/...) or a digest; a multipart
///   names one plain boundary, which neither begins like the boundary of
///   a multipart around it nor the other way round;
/// - every line that begins with "--" and the boundary of an open
///   multipart is exactly the innermost one's delimiter or closing
///   delimiter, ends as the line before it, and every multipart is closed;
///   no line holds "--" and an open boundary further in (where GMime may
///   see a delimiter line of its own).
/// Nothing otherwise: the message is then left to GMime, which reads these
/// forms the same way.
std::optional<PlainStructure> ReadPlainStructure(std::string_view text);

} // namespace pw::extract::mime
