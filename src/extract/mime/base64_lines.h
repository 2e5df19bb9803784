// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Tells lines that can only be Base64 body text from everything else, fast:
// a long run of such lines holds no delimiter, header or empty line, so the
// parser need not read it. Private to extract/mime.

#include <cstddef>

namespace pw::extract::mime {

/// The first byte in [begin, end) that may not stand in a line of Base64
/// body text, or `end`. Such lines hold only the Base64 alphabet, "=", CR
/// and LF, and are not empty: a byte outside that set is stray, and so is
/// the first byte of an empty line (a CR or LF that begins a line).
/// `begin` must be the start of a line.
const char* FirstStrayByte(const char* begin, const char* end);

} // namespace pw::extract::mime
