// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/output/name_template.h"

#include <array>
#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>
#include <utility>

#include "extract/output/output_name.h"

namespace pw::extract::output {

namespace {

using Kind = TemplatePiece::Kind;

// Token names compared whole and case-sensitively, so "n" and "name" never clash and "{Name}" is
// unknown.
constexpr std::array<std::pair<std::string_view, Kind>, 8> kTokens = {{
    {"message", Kind::Message},
    {"n", Kind::Ordinal},
    {"name", Kind::Name},
    {"stem", Kind::Stem},
    {"ext", Kind::Ext},
    {"from", Kind::From},
    {"from_name", Kind::FromName},
    {"subject", Kind::Subject},
}};

constexpr std::string_view kDatePrefix = "date:";

// `inner` is the text between the braces, and `written` the token with its braces, used for
// errors. "{date:%Y}" gives a Date piece with format "%Y"; "{date:}" and "{date}" both throw.
TemplatePiece TokenPiece(std::string_view inner, std::string_view written) {
  for (const auto& [word, kind] : kTokens) {
    if (inner == word) {
      return {kind, {}};
    }
  }
  if (inner.starts_with(kDatePrefix)) {
    const std::string_view format = inner.substr(kDatePrefix.size());
    if (format.empty()) {
      throw TemplateError("The date token needs a format, as in {date:%Y-%m-%d}", std::string(written));
    }
    return {Kind::Date, std::string(format)};
  }
  if (inner == "date") {
    throw TemplateError("The date token needs a format, as in {date:%Y-%m-%d}", std::string(written));
  }
  throw TemplateError("Unknown token in the template", std::string(written));
}

// Consecutive literal characters merge into one piece, so every literal piece holds at least one
// character; ExpandLevels relies on that when it reads text.front(), and IsDefaultName when it
// compares pieces.
void AddLiteral(std::vector<TemplatePiece>& pieces, char c) {
  if (pieces.empty() || pieces.back().kind != Kind::Literal) {
    pieces.push_back({Kind::Literal, {}});
  }
  pieces.back().text += c;
}

/// The attachment name split at the dot of its extension; a leading dot
/// (".profile") starts no extension.
std::pair<std::string_view, std::string_view> SplitExtension(std::string_view name) {
  // The last dot splits the name: "a.tar.gz" gives "a.tar" and "gz", "name." gives "name" and an
  // empty extension, and ".profile" has no extension.
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
    return {name, {}};
  }
  return {name.substr(0, dot), name.substr(dot + 1)};
}

/// `date` as its writer's local time, by the strftime `format`.
std::string FormatDate(const common::MessageDate& date, const std::string& format) {
  // The offset is added to UTC and gmtime_r breaks down the sum, so the fields show the writer's
  // clock: 10:00 UTC at +02:00 prints as 12:00.
  const std::time_t local = (date.utc + date.offset).time_since_epoch().count();
  std::tm fields{};
  // A time gmtime_r cannot represent yields an empty value, which expands like a missing date.
  if (gmtime_r(&local, &fields) == nullptr) {
    return {};
  }
  // tm_gmtoff lets %z print the message's offset; with tm_zone empty, %Z prints nothing.
  fields.tm_gmtoff = std::chrono::duration_cast<std::chrono::seconds>(date.offset).count();
  fields.tm_zone = ""; // the offset is all a message date gives
  std::ostringstream out;
  // The classic locale keeps %a and %b names independent of the process locale.
  out.imbue(std::locale::classic());
  out << std::put_time(&fields, format.c_str());
  return out.str();
}

/// The raw value of one token, before sanitising.
std::string RawValue(const TemplatePiece& piece, const TemplateValues& values) {
  switch (piece.kind) {
  case Kind::Message:
    return std::string(values.message);
  case Kind::Ordinal:
    return values.ordinal ? std::to_string(*values.ordinal) : std::string();
  case Kind::Name:
    return std::string(values.name);
  case Kind::Stem:
    return std::string(SplitExtension(values.name).first);
  case Kind::Ext:
    return std::string(SplitExtension(values.name).second);
  case Kind::Date:
    return values.date ? FormatDate(*values.date, piece.text) : std::string();
  case Kind::From:
    return std::string(values.from);
  case Kind::FromName:
    return std::string(values.fromName);
  case Kind::Subject:
    return std::string(values.subject);
  case Kind::Literal:
  case Kind::LevelBreak:
    break;
  }
  // Literal pieces return their own text; a LevelBreak's text is empty.
  return piece.text;
}

/// A token's value made safe to stand inside one file-name component: no
/// separator or other refused character, valid UTF-8, not too long.
std::string TokenText(const TemplatePiece& piece, const TemplateValues& values) {
  const std::string raw = RawValue(piece, values);
  // An empty value is passed through unsanitised, so ExpandLevels can tell that a token gave
  // nothing.
  return raw.empty() ? raw : SanitizeFileName(raw);
}

/// The texts of `pieces`, each level break as an empty separate level.
/// Empty {n} and {ext} tokens drop the separator that only they needed.
std::vector<std::string> ExpandLevels(const std::vector<TemplatePiece>& pieces, const TemplateValues& values) {
  // Starts with one level, so a template without "/" expands to exactly one.
  std::vector<std::string> levels(1);
  bool dropNextSeparator = false;
  for (const TemplatePiece& piece : pieces) {
    std::string& level = levels.back();
    if (piece.kind == Kind::LevelBreak) {
      levels.emplace_back();
      // A pending drop never crosses a level break.
      dropNextSeparator = false;
      continue;
    }
    if (piece.kind == Kind::Literal) {
      std::string_view text = piece.text;
      // "a_{n}_b" without an ordinal: the level is "a_", the empty {n} sets the drop, "_b" starts
      // with '_', the level's last character, so it adds "b", giving "a_b". "a_{n}-b" drops
      // nothing and gives "a_-b".
      if (dropNextSeparator && !level.empty() && text.front() == level.back()) {
        text.remove_prefix(1);
      }
      dropNextSeparator = false;
      level += text;
      continue;
    }
    const std::string value = TokenText(piece, values);
    // Only an empty {n} sets the drop; any other token clears it.
    dropNextSeparator = value.empty() && piece.kind == Kind::Ordinal;
    // "{stem}.{ext}" for "README": the level is "README." before the empty {ext}, and the '.' is
    // removed.
    if (value.empty() && piece.kind == Kind::Ext && !level.empty() && level.back() == '.') {
      level.pop_back();
    }
    level += value;
  }
  return levels;
}

} // namespace

// "{{" and "}}" are checked before lone braces, so "{{n}}" is the literal "{n}". A "{" takes
// everything up to the next "}", so "{a{b}" fails as the unknown token "a{b". In a folder template
// "\" stays literal text.
NameTemplate NameTemplate::Parse(std::string_view text, bool folder) {
  NameTemplate parsed;
  auto& pieces = parsed.m_pieces;
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '{' && text.substr(at).starts_with("{{")) {
      AddLiteral(pieces, '{');
      at += 2;
    } else if (c == '}' && text.substr(at).starts_with("}}")) {
      AddLiteral(pieces, '}');
      at += 2;
    } else if (c == '}') {
      throw TemplateError("A \"}\" closes no token (write \"}}\" for the character)", std::string(text.substr(at)));
    } else if (c == '{') {
      const auto close = text.find('}', at);
      if (close == std::string_view::npos) {
        throw TemplateError("A token is not closed", std::string(text.substr(at)));
      }
      const std::string_view written = text.substr(at, close + 1 - at);
      pieces.push_back(TokenPiece(written.substr(1, written.size() - 2), written));
      at = close + 1;
    } else if (c == '/' && folder) {
      pieces.push_back({Kind::LevelBreak, {}});
      ++at;
    } else if ((c == '/' || c == '\\') && !folder) {
      throw TemplateError("A file name template holds no folder (subfolders come from the folder template)",
                          std::string(text.substr(at)));
    } else {
      AddLiteral(pieces, c);
      ++at;
    }
  }
  return parsed;
}

NameTemplate NameTemplate::ParseName(std::string_view text) { return Parse(text, false); }

NameTemplate NameTemplate::ParseFolder(std::string_view text) { return Parse(text, true); }

bool NameTemplate::IsDefaultName() const {
  // Parsed once; a template counts as the default only when its pieces equal these.
  static const NameTemplate kDefault = ParseName(kDefaultName);
  return m_pieces == kDefault.m_pieces;
}

ExpandedName ExpandFileName(const NameTemplate& nameTemplate, const TemplateValues& values) {
  // The default template skips expansion and gives BuildAttachmentFileName's name directly.
  if (nameTemplate.IsDefaultName()) {
    return {BuildAttachmentFileName(values.message, values.ordinal, values.name), {}};
  }
  // A name template holds no level break, because Parse refuses "/", so the first level is the
  // whole name.
  const std::string joined = ExpandLevels(nameTemplate.pieces(), values).front();
  // A name can expand to nothing, for example "{subject}" for a message without a subject.
  if (joined.empty()) {
    return {BuildAttachmentFileName(values.message, values.ordinal, values.name),
            "the name template gave an empty name; the default name was used"};
  }
  // Sanitised once more after joining, since the literal text never was.
  return {SanitizeFileName(joined), {}};
}

std::vector<std::string> ExpandFolder(const NameTemplate& folderTemplate, const TemplateValues& values) {
  std::vector<std::string> levels;
  for (const std::string& level : ExpandLevels(folderTemplate.pieces(), values)) {
    // Empty levels are dropped: "/{from}//{subject}" with no subject gives the single level of
    // {from}.
    if (!level.empty()) {
      levels.push_back(SanitizeFileName(level));
    }
  }
  return levels;
}

} // namespace pw::extract::output
