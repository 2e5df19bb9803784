// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How the encoded text of a body ends. Private to extract/mime.

namespace pw::extract::mime {

/// What the end of a Base64 or uuencoded body tells about its completeness.
enum class EncodedEnd {
  Whole,    ///< nothing shows that text is missing (any other encoding too)
  CutShort, ///< Base64 stops inside a group, or uuencode before its "end" line
};

} // namespace pw::extract::mime
