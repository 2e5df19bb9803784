// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mime/plain_structure.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "common/ascii_case.h"

namespace pw::extract::mime {

namespace {

/// A delimiter line of the innermost open multipart.
struct Delimiter {
  std::size_t start = 0; ///< where the line begins
  std::size_t next = 0;  ///< where the line after it begins
  bool closing = false;  ///< "--boundary--"
  bool crlf = false;     ///< the line ends in CR LF
};

/// The fields of a header block the reading needs: raw values.
struct Fields {
  std::optional<std::string_view> contentType;
  std::optional<std::string_view> disposition;
  std::optional<std::string_view> transferEncoding;
  std::optional<std::string_view> contentId;

  /// The slot of the field `name`; null for a field not kept.
  std::optional<std::string_view>* Slot(std::string_view name) {
    if (common::EqualsIgnoringAsciiCase(name, "Content-Type")) {
      return &contentType;
    }
    if (common::EqualsIgnoringAsciiCase(name, "Content-Disposition")) {
      return &disposition;
    }
    if (common::EqualsIgnoringAsciiCase(name, "Content-Transfer-Encoding")) {
      return &transferEncoding;
    }
    if (common::EqualsIgnoringAsciiCase(name, "Content-ID")) {
      return &contentId;
    }
    return nullptr;
  }
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

/// A character of an RFC 2045 token.
bool IsTokenChar(char c) { return c > ' ' && c < 127 && std::strchr("()<>@,;:\\\"/[]?=", c) == nullptr; }

/// Printable ASCII or a blank: what a plain header line holds.
bool IsHeaderText(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return (c >= ' ' && c < 127) || c == '\t'; });
}

/// Skips blanks and the line breaks of folding.
void SkipBlanks(std::string_view value, std::size_t& at) {
  while (at < value.size() && (IsBlank(value[at]) || value[at] == '\r' || value[at] == '\n')) {
    ++at;
  }
}

std::string_view ReadToken(std::string_view value, std::size_t& at) {
  const std::size_t start = at;
  while (at < value.size() && IsTokenChar(value[at])) {
    ++at;
  }
  return value.substr(start, at - start);
}

/// Reads the header block at `at`, which then points past its empty line.
/// False when it is not plain.
bool ReadHeaderBlock(std::string_view text, std::size_t& at, Fields& fields) {
  std::optional<std::string_view>* kept = nullptr; // the field being read, when it is one kept
  std::size_t valueStart = 0;
  bool inField = false;
  for (;;) {
    const std::size_t feed = text.find('\n', at);
    if (feed == std::string_view::npos) {
      return false; // no empty line ends it
    }
    std::string_view line = text.substr(at, feed - at);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    const std::size_t next = feed + 1;
    if (line.empty()) {
      at = next;
      return true;
    }
    if (!IsHeaderText(line)) {
      return false;
    }
    if (IsBlank(line.front())) {
      if (!inField) {
        return false; // folds nothing
      }
    } else {
      const std::size_t colon = line.find(':');
      if (colon == std::string_view::npos || colon == 0 || line.starts_with("--")) {
        return false;
      }
      const std::string_view name = line.substr(0, colon);
      if (std::any_of(name.begin(), name.end(), IsBlank)) {
        return false;
      }
      kept = fields.Slot(name);
      if (kept != nullptr && kept->has_value()) {
        return false; // twice: which one counts is GMime's to say
      }
      valueStart = at + colon + 1;
      inField = true;
    }
    if (kept != nullptr) {
      *kept = text.substr(valueStart, next - valueStart);
    }
    at = next;
  }
}

/// Reads the parameters that follow a value's first item from `at`,
/// passing each to `take` (false from it: not plain). False when one is not
/// `attribute=value` with a token or a quoted string for value.
bool ReadParameters(std::string_view value, std::size_t at,
                    const std::function<bool(std::string_view, const std::string&)>& take) {
  for (;;) {
    SkipBlanks(value, at);
    if (at == value.size()) {
      return true;
    }
    if (value[at] != ';') {
      return false;
    }
    ++at;
    SkipBlanks(value, at);
    if (at == value.size()) {
      return true; // a trailing separator
    }
    const std::string_view name = ReadToken(value, at);
    if (name.empty() || at == value.size() || value[at] != '=') {
      return false;
    }
    ++at;
    std::string text;
    if (at < value.size() && value[at] == '"') {
      for (++at; at < value.size() && value[at] != '"'; ++at) {
        if (value[at] == '\\' || value[at] == '\r' || value[at] == '\n') {
          return false; // escapes and folding inside quotes are left to GMime
        }
        text += value[at];
      }
      if (at == value.size()) {
        return false;
      }
      ++at;
    } else {
      text = ReadToken(value, at);
      if (text.empty()) {
        return false;
      }
    }
    if (!take(name, text)) {
      return false;
    }
  }
}

/// Reads a Content-Type value: its media type in lower case and, for a
/// multipart, its boundary. False when it is not plain.
bool ReadContentType(std::string_view value, std::string& mediaType, std::optional<std::string>& boundary) {
  std::size_t at = 0;
  SkipBlanks(value, at);
  const std::string_view type = ReadToken(value, at);
  if (type.empty() || at == value.size() || value[at] != '/') {
    return false;
  }
  ++at;
  const std::string_view subtype = ReadToken(value, at);
  if (subtype.empty()) {
    return false;
  }
  mediaType = common::LowerAscii(std::string(type)) + "/" + common::LowerAscii(std::string(subtype));
  return ReadParameters(value, at, [&boundary](std::string_view name, const std::string& text) {
    const std::string lower = common::LowerAscii(std::string(name));
    if (lower.starts_with("boundary*")) {
      return false; // RFC 2231 forms are left to GMime
    }
    if (lower != "boundary") {
      return true;
    }
    if (boundary) {
      return false;
    }
    boundary = text;
    return true;
  });
}

/// A boundary GMime takes as it is written.
bool IsPlainBoundary(const std::string& boundary) {
  constexpr std::size_t kLongestBoundary = 200;
  return !boundary.empty() && boundary.size() <= kLongestBoundary && boundary.back() != ' ' &&
         boundary.find("=?") == std::string::npos &&
         std::all_of(boundary.begin(), boundary.end(), [](char c) { return c >= ' ' && c < 127; });
}

/// A value that is one token and perhaps parameters (Content-Disposition);
/// the token, or nothing when it is not plain.
std::optional<std::string> LeadingToken(std::string_view value) {
  std::size_t at = 0;
  SkipBlanks(value, at);
  const std::string_view token = ReadToken(value, at);
  if (token.empty() || !ReadParameters(value, at, [](std::string_view, const std::string&) { return true; })) {
    return std::nullopt;
  }
  return std::string(token);
}

/// A value that is one token alone (Content-Transfer-Encoding).
std::optional<std::string> OnlyToken(std::string_view value) {
  std::size_t at = 0;
  SkipBlanks(value, at);
  const std::string_view token = ReadToken(value, at);
  SkipBlanks(value, at);
  if (token.empty() || at != value.size()) {
    return std::nullopt;
  }
  return std::string(token);
}

class PlainReader {
public:
  explicit PlainReader(std::string_view text) : m_text(text) {}

  std::optional<PlainStructure> Read() {
    std::size_t at = 0;
    Fields fields;
    std::optional<Delimiter> stop;
    if (!ReadHeaderBlock(m_text, at, fields)) {
      return std::nullopt;
    }
    m_structure.headerEnd = at;
    if (!ReadBody(at, fields, "", stop)) {
      return std::nullopt;
    }
    return std::move(m_structure);
  }

private:
  /// What a body scan found.
  enum class Found { Delimiter, End, Doubt };

  /// Reads a child part whose header block starts at `at`; `stop` becomes
  /// the delimiter line after it.
  bool ReadPart(std::size_t at, const std::string& number, std::optional<Delimiter>& stop) {
    Fields fields;
    return ReadHeaderBlock(m_text, at, fields) && ReadBody(at, fields, number, stop);
  }

  /// Reads the body at `at` of a part with header `fields`, and what
  /// follows it up to `stop`: the next delimiter line of the multipart
  /// around it, or nothing at the top level (the end of the text).
  bool ReadBody(std::size_t at, const Fields& fields, const std::string& number, std::optional<Delimiter>& stop) {
    std::string mediaType = "text/plain";
    std::optional<std::string> boundary;
    if (fields.contentType && !ReadContentType(*fields.contentType, mediaType, boundary)) {
      return false;
    }
    if (mediaType.starts_with("message/") || mediaType == "multipart/digest") {
      return false; // attached messages have rules of their own
    }
    if (mediaType.starts_with("multipart/")) {
      return boundary && IsPlainBoundary(*boundary) && !OverlapsAnOpenBoundary(*boundary) &&
             m_open.size() < kDeepestPlainNesting && ReadMultipart(at, number, *boundary, stop);
    }
    PlainLeaf leaf;
    leaf.partNumber = number.empty() ? "1" : number;
    leaf.contentType = std::move(mediaType);
    leaf.contentTypeValue = fields.contentType;
    leaf.dispositionValue = fields.disposition;
    leaf.contentIdValue = fields.contentId;
    if (fields.disposition) {
      auto token = LeadingToken(*fields.disposition);
      if (!token) {
        return false;
      }
      leaf.disposition = std::move(*token);
    }
    if (fields.transferEncoding) {
      auto token = OnlyToken(*fields.transferEncoding);
      if (!token) {
        return false;
      }
      leaf.transferEncoding = std::move(*token);
    }
    leaf.boundaries = m_open;
    return ReadLeaf(at, std::move(leaf), stop);
  }

  bool ReadMultipart(std::size_t at, const std::string& number, const std::string& boundary,
                     std::optional<Delimiter>& stop) {
    m_open.push_back(boundary);
    std::optional<Delimiter> next;
    if (!NextStop(at, next) || !next || next->closing) {
      return false; // no part at all is left to GMime
    }
    for (int index = 1; !next->closing; ++index) {
      const std::string childNumber = (number.empty() ? "" : number + ".") + std::to_string(index);
      if (!ReadPart(next->next, childNumber, next) || !next) {
        return false;
      }
    }
    m_open.pop_back();
    return NextStop(next->next, stop);
  }

  bool ReadLeaf(std::size_t at, PlainLeaf leaf, std::optional<Delimiter>& stop) {
    if (!NextStop(at, stop)) {
      return false;
    }
    leaf.bodyStart = at;
    leaf.bodyEnd = m_text.size();
    if (stop) {
      // The line break before a delimiter line belongs to it; GMime takes
      // it to be as long as the delimiter line's own, so both must agree.
      const std::size_t lineBreak = stop->crlf ? 2 : 1;
      if (stop->start == at) {
        leaf.bodyEnd = at;
      } else if (stop->start - at < lineBreak || (m_text[stop->start - 2] == '\r') != stop->crlf) {
        return false;
      } else {
        leaf.bodyEnd = stop->start - lineBreak;
      }
    }
    m_structure.leaves.push_back(std::move(leaf));
    return true;
  }

  /// The next delimiter line of the innermost open multipart from `at`
  /// (nothing when none is open: the text runs to its end). False when the
  /// text ends first or a line starts like an open boundary but is not
  /// exactly the innermost one's delimiter.
  bool NextStop(std::size_t at, std::optional<Delimiter>& stop) const {
    stop.reset();
    if (m_open.empty()) {
      return true;
    }
    while (at < m_text.size()) {
      if (m_text.compare(at, 2, "--") == 0 && StartsAnOpenBoundary(at + 2)) {
        stop = ReadDelimiter(at);
        return stop.has_value();
      }
      const std::size_t feed = m_text.find('\n', at);
      if (feed == std::string_view::npos || HoldsAnOpenBoundaryInside(at + 1, feed)) {
        break;
      }
      at = feed + 1;
    }
    return false; // a multipart left open, or a line GMime may cut
  }

  /// True when "--" and an open boundary stand in the text from `from` to
  /// `to` (inside a line). GMime reads a message in pieces and takes the
  /// rest of a long line that a piece ends inside for a line of its own, so
  /// it may end a part there.
  bool HoldsAnOpenBoundaryInside(std::size_t from, std::size_t to) const {
    if (from >= to) {
      return false;
    }
    const std::string_view inside = m_text.substr(from, to - from);
    for (std::size_t dashes = inside.find("--"); dashes != std::string_view::npos;
         dashes = inside.find("--", dashes + 1)) {
      if (StartsAnOpenBoundary(from + dashes + 2)) {
        return true;
      }
    }
    return false;
  }

  /// True when `boundary` begins like an open one or an open one like it:
  /// which multipart a delimiter line then ends is left to GMime.
  bool OverlapsAnOpenBoundary(const std::string& boundary) const {
    return std::any_of(m_open.begin(), m_open.end(), [&boundary](const std::string& open) {
      return open.starts_with(boundary) || boundary.starts_with(open);
    });
  }

  bool StartsAnOpenBoundary(std::size_t at) const {
    const std::string_view rest = m_text.substr(at);
    return std::any_of(m_open.begin(), m_open.end(),
                       [rest](const std::string& boundary) { return rest.starts_with(boundary); });
  }

  /// The line at `start`, when it is exactly a delimiter line of the
  /// innermost open multipart.
  std::optional<Delimiter> ReadDelimiter(std::size_t start) const {
    const std::size_t feed = m_text.find('\n', start);
    if (feed == std::string_view::npos) {
      return std::nullopt;
    }
    Delimiter line;
    line.start = start;
    line.next = feed + 1;
    std::string_view rest = m_text.substr(start + 2, feed - start - 2);
    if (!rest.empty() && rest.back() == '\r') {
      line.crlf = true;
      rest.remove_suffix(1);
    }
    const std::string& boundary = m_open.back();
    if (!rest.starts_with(boundary)) {
      return std::nullopt;
    }
    rest.remove_prefix(boundary.size());
    if (rest == "--") {
      line.closing = true;
    } else if (!rest.empty()) {
      return std::nullopt;
    }
    return line;
  }

  std::string_view m_text;
  std::vector<std::string> m_open; ///< boundaries of the open multiparts, outermost first
  PlainStructure m_structure;
};

} // namespace

std::optional<PlainStructure> ReadPlainStructure(std::string_view text) { return PlainReader(text).Read(); }

} // namespace pw::extract::mime
