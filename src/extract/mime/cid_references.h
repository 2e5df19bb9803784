// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What links an HTML body to the parts it shows: "cid:" URLs (RFC 2392)
// and the Content-ID headers they name. Plain text in, plain text out:
// no GMime here.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

namespace pw::extract::mime {

/// The longest "cid:" URL read; a longer one names no part a mailer wrote.
inline constexpr std::size_t kLongestCidUrl = 2048;

/// Adds to `ids` the Content-ID named by every "cid:" URL in `html`
/// ("cid:" in any case, where a URL can start: after a quote, "=", "(",
/// ",", ">" or a blank; "acid:" or ".../cid:" is none), the URL
/// percent-decoded and without angle brackets, so it compares with
/// ContentIdOf. A URL runs to its closing quote when a quote opens it,
/// else to a blank, a quote, ">" or ")" (as in CSS's url(cid:...)), and is
/// skipped when it runs on longer than kLongestCidUrl; a "cid:" inside a
/// URL starts no other. Time grows with the text's length only. Any bytes
/// are read without fault; only ASCII-compatible charsets are understood.
void AddCidReferences(std::string_view html, std::unordered_set<std::string>& ids);

/// The id a raw Content-ID header value names, as AddCidReferences gives
/// it: unfolded, between its angle brackets (what follows them, such as a
/// comment, is dropped), or the trimmed value when it has none. Empty when
/// it names nothing.
std::string ContentIdOf(std::string_view rawValue);

} // namespace pw::extract::mime
