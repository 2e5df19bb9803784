// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mime/header_decoding.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "common/ascii_case.h"
#include "common/utf8.h"
#include "extract/decode/base64_lenient.h"
#include "extract/decode/charset.h"
#include "extract/mime/gmime_ptr.h"

namespace pw::extract::mime {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && IsBlank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

/// Drops the line breaks of folded header lines; the blank after each stays.
std::string Unfold(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\r' && c != '\n') {
      out += c;
    }
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

std::string DecodeQ(std::string_view payload) {
  std::string out;
  for (std::size_t i = 0; i < payload.size(); ++i) {
    const char c = payload[i];
    if (c == '_') {
      out += ' ';
    } else if (c == '=' && i + 2 < payload.size() && HexValue(payload[i + 1]) >= 0 && HexValue(payload[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(payload[i + 1]) * 16 + HexValue(payload[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

/// Bytes in `charset` (a byte it has no character for becomes U+FFFD), or
/// raw bytes when the charset is unknown.
std::string CharsetBytesToUtf8(std::string_view bytes, std::string_view charset) {
  if (auto text = ConvertToUtf8(bytes, charset, true)) {
    return *std::move(text);
  }
  return decode::Raw8BitToUtf8(bytes);
}

struct EncodedWord {
  std::string charset;
  std::string bytes;
  std::size_t end = 0; ///< position after "?="
};

/// Reads the encoded word that starts with "=?" at `pos`, if it is one.
std::optional<EncodedWord> ReadEncodedWord(std::string_view text, std::size_t pos) {
  std::size_t i = pos + 2;
  const std::size_t charsetStart = i;
  while (i < text.size() && text[i] != '?' && text[i] != '*') {
    ++i;
  }
  if (i == charsetStart || i >= text.size()) {
    return std::nullopt;
  }
  EncodedWord word;
  word.charset = std::string(text.substr(charsetStart, i - charsetStart));
  if (text[i] == '*') { // RFC 2231 language suffix
    while (i < text.size() && text[i] != '?') {
      ++i;
    }
  }
  if (i + 3 >= text.size() || text[i + 2] != '?') {
    return std::nullopt;
  }
  const char kind = static_cast<char>(g_ascii_toupper(text[i + 1]));
  if (kind != 'B' && kind != 'Q') {
    return std::nullopt;
  }
  const std::size_t payloadStart = i + 3;
  const std::size_t payloadEnd = text.find('?', payloadStart);
  if (payloadEnd == std::string_view::npos || payloadEnd + 1 >= text.size() || text[payloadEnd + 1] != '=') {
    return std::nullopt;
  }
  const std::string_view payload = text.substr(payloadStart, payloadEnd - payloadStart);
  word.bytes = kind == 'B' ? decode::DecodeBase64Text(payload) : DecodeQ(payload);
  word.end = payloadEnd + 2;
  return word;
}

/// One parameter occurrence: `name`, `name*`, `name*N` or `name*N*`.
struct ParamPiece {
  int section = -1;      ///< -1 for a plain `name`
  bool extended = false; ///< percent-encoded, maybe with charset'lang'
  std::string value;     ///< unquoted
};

/// Splits the parameters of a structured header value (after the first ";"
/// outside quotes) into name (lower case) and unquoted value, in order.
std::vector<std::pair<std::string, std::string>> SplitParameters(std::string_view raw) {
  std::vector<std::pair<std::string, std::string>> params;
  std::size_t i = 0;
  // Skip the main value ("attachment", "text/plain").
  bool quoted = false;
  for (; i < raw.size(); ++i) {
    if (raw[i] == '"') {
      quoted = !quoted;
    } else if (raw[i] == ';' && !quoted) {
      break;
    }
  }
  while (i < raw.size()) {
    while (i < raw.size() && (raw[i] == ';' || IsBlank(raw[i]))) {
      ++i;
    }
    const std::size_t nameStart = i;
    while (i < raw.size() && raw[i] != '=' && raw[i] != ';') {
      ++i;
    }
    if (i >= raw.size() || raw[i] == ';') {
      continue; // a word without "=": no parameter
    }
    std::string name(Trim(raw.substr(nameStart, i - nameStart)));
    std::transform(name.begin(), name.end(), name.begin(), [](char c) { return g_ascii_tolower(c); });
    ++i; // "="
    while (i < raw.size() && IsBlank(raw[i])) {
      ++i;
    }
    std::string value;
    if (i < raw.size() && raw[i] == '"') {
      ++i;
      while (i < raw.size() && raw[i] != '"') {
        if (raw[i] == '\\' && i + 1 < raw.size()) {
          ++i;
        }
        value += raw[i++];
      }
      ++i; // closing quote (or the end)
      while (i < raw.size() && raw[i] != ';') {
        ++i; // anything after the quotes up to the next parameter
      }
    } else {
      const std::size_t valueStart = i;
      while (i < raw.size() && raw[i] != ';') {
        ++i;
      }
      value = std::string(Trim(raw.substr(valueStart, i - valueStart)));
    }
    params.emplace_back(std::move(name), std::move(value));
  }
  return params;
}

/// Parses "name", "name*", "name*N", "name*N*" against `wanted`.
std::optional<ParamPiece> MatchParameterName(std::string_view name, std::string_view wanted) {
  if (name.substr(0, wanted.size()) != wanted) {
    return std::nullopt;
  }
  std::string_view rest = name.substr(wanted.size());
  ParamPiece piece;
  if (rest.empty()) {
    return piece;
  }
  if (rest.front() != '*') {
    return std::nullopt;
  }
  rest.remove_prefix(1);
  if (!rest.empty() && rest.back() == '*') {
    piece.extended = true;
    rest.remove_suffix(1);
  }
  if (rest.empty()) { // "name*"
    piece.extended = true;
    piece.section = 0;
    return piece;
  }
  int section = 0;
  for (char c : rest) {
    if (c < '0' || c > '9' || section > 100000) {
      return std::nullopt;
    }
    section = section * 10 + (c - '0');
  }
  piece.section = section;
  return piece;
}

/// True when iconv can convert from `charset` (a name as mailers write it).
bool IsKnownCharset(std::string_view charset) { return ConvertToUtf8("", charset, false).has_value(); }

/// The charset and the rest of the first section of an extended value:
/// "charset'language'value", or "charset'value" where a mailer left out
/// the second apostrophe and the text before the first names a charset.
std::pair<std::string_view, std::string_view> SplitCharset(std::string_view value) {
  const auto quote1 = value.find('\'');
  if (quote1 == std::string_view::npos) {
    return {{}, value};
  }
  const auto quote2 = value.find('\'', quote1 + 1);
  if (quote2 != std::string_view::npos) {
    return {value.substr(0, quote1), value.substr(quote2 + 1)};
  }
  if (quote1 > 0 && IsKnownCharset(value.substr(0, quote1))) {
    return {value.substr(0, quote1), value.substr(quote1 + 1)};
  }
  return {{}, value};
}

} // namespace

std::optional<std::string> ConvertToUtf8(std::string_view bytes, std::string_view charset, bool lossy) {
  const std::string name(Trim(charset));
  if (name.empty()) {
    return std::nullopt;
  }
  InitGMime();
  // GMime's table maps the charset names mailers write to the ones iconv knows.
  return decode::ConvertWithIconv(bytes, g_mime_charset_iconv_name(name.c_str()), lossy);
}

std::string DecodeEncodedWords(std::string_view text) {
  std::string out;
  std::string pendingCharset;
  std::string pendingBytes;
  bool pending = false;
  auto flush = [&] {
    if (pending) {
      out += CharsetBytesToUtf8(pendingBytes, pendingCharset);
      pendingBytes.clear();
      pending = false;
    }
  };
  std::size_t pos = 0;
  std::size_t search = 0;
  while (pos < text.size()) {
    const std::size_t start = text.find("=?", search);
    if (start == std::string_view::npos) {
      break;
    }
    auto word = ReadEncodedWord(text, start);
    if (!word) {
      search = start + 2;
      continue;
    }
    const std::string_view between = text.substr(pos, start - pos);
    if (!(pending && Trim(between).empty())) {
      flush();
      out += decode::Raw8BitToUtf8(between);
    }
    if (pending && !common::EqualsIgnoringAsciiCase(pendingCharset, word->charset)) {
      flush();
    }
    if (!pending) {
      pendingCharset = word->charset;
      pending = true;
    }
    pendingBytes += word->bytes;
    pos = search = word->end;
  }
  flush();
  out += decode::Raw8BitToUtf8(text.substr(std::min(pos, text.size())));
  return out;
}

std::optional<std::string> DecodeHeaderParameter(std::string_view rawValue, std::string_view name) {
  std::string wanted(name);
  std::transform(wanted.begin(), wanted.end(), wanted.begin(), [](char c) { return g_ascii_tolower(c); });
  std::optional<std::string> plain;
  std::map<int, ParamPiece> sections;
  for (auto& [paramName, value] : SplitParameters(Unfold(rawValue))) {
    auto piece = MatchParameterName(paramName, wanted);
    if (!piece) {
      continue;
    }
    if (piece->section < 0) {
      if (!plain) {
        plain = std::move(value);
      }
    } else if (sections.find(piece->section) == sections.end()) {
      piece->value = std::move(value);
      sections.emplace(piece->section, std::move(*piece));
    }
  }
  std::string joined;
  if (!sections.empty()) {
    // RFC 2231: the first section may carry charset'language'.
    std::string charset;
    bool first = true;
    for (auto& [section, piece] : sections) {
      std::string_view value = piece.value;
      if (first && piece.extended) {
        const auto [named, rest] = SplitCharset(value);
        charset = std::string(named);
        value = rest;
      }
      joined += piece.extended ? PercentDecode(value) : std::string(value);
      first = false;
    }
    if (!charset.empty()) {
      joined = CharsetBytesToUtf8(joined, charset);
    }
  }
  if (joined.empty() && plain) {
    joined = std::move(*plain); // an empty extended value gives way to a plain one
  } else if (sections.empty()) {
    return std::nullopt;
  }
  return DecodeEncodedWords(Trim(joined));
}

std::string DecodeUnstructuredHeader(std::string_view rawValue) { return DecodeEncodedWords(Trim(Unfold(rawValue))); }

std::optional<std::string> PartFileName(std::optional<std::string_view> disposition,
                                        std::optional<std::string_view> contentType) {
  // An empty name gives way to the other header's; it still names the
  // part, so an empty one is returned when neither has more.
  std::optional<std::string> found;
  for (const auto& [raw, parameter] : {std::pair{disposition, "filename"}, std::pair{contentType, "name"}}) {
    auto name = raw ? DecodeHeaderParameter(*raw, parameter) : std::nullopt;
    if (name && !name->empty()) {
      return name;
    }
    if (name && !found) {
      found = std::move(name);
    }
  }
  return found;
}

bool IsAttachmentDisposition(std::string_view rawValue) {
  std::string_view value = rawValue.substr(0, rawValue.find(';'));
  const auto space = [](char c) { return std::strchr(" \t\n\v\f\r", c) != nullptr && c != '\0'; };
  while (!value.empty() && space(value.front())) {
    value.remove_prefix(1);
  }
  while (!value.empty() && space(value.back())) {
    value.remove_suffix(1);
  }
  return common::EqualsIgnoringAsciiCase(value, "attachment");
}

} // namespace pw::extract::mime
