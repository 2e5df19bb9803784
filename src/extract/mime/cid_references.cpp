// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mime/cid_references.h"

namespace pw::extract::mime {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && IsBlank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

/// Where "cid:" (in any case) next starts in `text` at or after `from`.
std::size_t FindCidScheme(std::string_view text, std::size_t from) {
  constexpr std::string_view kScheme = "cid:";
  for (std::size_t at = text.find(':', from + kScheme.size() - 1); at != std::string_view::npos;
       at = text.find(':', at + 1)) {
    const std::size_t start = at + 1 - kScheme.size();
    if (Lower(text[start]) == 'c' && Lower(text[start + 1]) == 'i' && Lower(text[start + 2]) == 'd') {
      return start;
    }
  }
  return std::string_view::npos;
}

/// True when a URL may start after `c` (0 for the text's start): a quote,
/// "=" of an unquoted attribute, "(" of CSS's url(), a blank or "," in a
/// list, ">" before text. After anything else "cid:" is part of something
/// else ("acid:", "x-cid:", a path ".../cid:").
bool OpensUrl(char c) {
  return c == '\0' || c == '"' || c == '\'' || c == '=' || c == '(' || c == ',' || c == '>' || IsBlank(c);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  const char lower = Lower(c);
  return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

/// `text` with each "%XX" turned into its byte; a "%" not followed by two
/// hexadecimal digits stays as written.
std::string PercentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int high = text[i] == '%' && i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
    if (low >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

/// `id` without one pair of angle brackets around it.
std::string_view WithoutBrackets(std::string_view id) {
  if (id.size() >= 2 && id.front() == '<' && id.back() == '>') {
    id = id.substr(1, id.size() - 2);
  }
  return id;
}

/// Where the URL at the start of `rest` ends, opened by `quote` (0 when
/// none): its closing quote, or what ends an unquoted one, or the end of
/// the text; npos when that is not within kLongestCidUrl.
std::size_t UrlEnd(std::string_view rest, char quote) {
  std::size_t end = quote != '\0' ? rest.find(quote) : rest.find_first_of(" \t\r\n\f\v\"'>)");
  if (end == std::string_view::npos && quote == '\0') {
    end = rest.size();
  }
  return end <= kLongestCidUrl ? end : std::string_view::npos;
}

/// Adds the id that `url`, the text after "cid:", names.
void AddId(std::string_view url, std::unordered_set<std::string>& ids) {
  const std::string decoded = PercentDecoded(Trimmed(url));
  const std::string_view id = Trimmed(WithoutBrackets(Trimmed(decoded)));
  if (!id.empty()) {
    ids.emplace(id);
  }
}

} // namespace

void AddCidReferences(std::string_view html, std::unordered_set<std::string>& ids) {
  // Each URL is read once, and a "cid:" inside it starts none: text such as
  // "=cid:=cid:=cid:..." costs no more than its length. A quote left open
  // is passed over at once, the next one of its kind lies beyond the bound.
  constexpr std::size_t kSchemeSize = 4;
  std::size_t from = 0;
  for (std::size_t at = FindCidScheme(html, from); at != std::string_view::npos; at = FindCidScheme(html, from)) {
    from = at + kSchemeSize;
    const char before = at > 0 ? html[at - 1] : '\0';
    if (!OpensUrl(before)) {
      continue;
    }
    const char quote = before == '"' || before == '\'' ? before : '\0';
    const std::string_view rest = html.substr(from, kLongestCidUrl + 1);
    const std::size_t end = UrlEnd(rest, quote);
    if (end == std::string_view::npos) {
      from += quote == '\0' ? rest.size() : 0;
      continue;
    }
    AddId(rest.substr(0, end), ids);
    from += end;
  }
}

std::string ContentIdOf(std::string_view rawValue) {
  std::string unfolded;
  for (const char c : rawValue) {
    if (c != '\r' && c != '\n') {
      unfolded += c;
    }
  }
  const std::string_view value = Trimmed(unfolded);
  if (!value.empty() && value.front() == '<') {
    const std::size_t close = value.find('>');
    return std::string(Trimmed(value.substr(1, close == std::string_view::npos ? close : close - 1)));
  }
  return std::string(value);
}

} // namespace pw::extract::mime
