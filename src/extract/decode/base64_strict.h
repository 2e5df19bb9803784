// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The strict Base64 decoder of inline parts: it rejects what does not
// follow the group rules and says so in an error report. The lenient one,
// for bodies that arrive in pieces, is in base64_lenient.h.

#include <optional>
#include <string>
#include <string_view>

namespace pw::extract::decode {

/// Decodes the Base64 body of an inline part into its bytes, strictly.
///
/// Every CR LF pair, then every tab and blank is dropped; a CR or LF standing
/// alone stays and is a bad character. What remains is read in groups of four
/// characters of the standard alphabet; "=" may stand anywhere in a group,
/// adds the value 0 and shortens that group's output by one byte.
///
/// Failures are reported through the error report (never thrown):
/// - a cleaned length that is not a multiple of four: "Bad Base64 string."
///   at line 110, and the result is empty;
/// - a character outside the alphabet: "Bad character In Base64 string." at
///   line 132, and the result is empty (earlier groups are dropped too);
/// - a group of four "=": reported at line 142; the group adds nothing and
///   decoding goes on.
///
/// Clean input (no "=" before the last group, only CR LF line breaks) takes a
/// table-driven path that yields the same bytes as the group rules.
std::string Base64Decode(std::string_view text);

/// Base64Decode that also tells a rejected input from one that decoded to
/// nothing: nothing after a rejection (already reported), the bytes
/// otherwise (possibly none).
std::optional<std::string> TryBase64Decode(std::string_view text);

} // namespace pw::extract::decode
