// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/message_date.h"

namespace pw::extract::output {

/// A template that does not parse: an unknown or unclosed token, a lone
/// "}", a date token without a format. `token()` is the offending text as
/// written, so the caller can show it in its usage error.
class TemplateError : public std::runtime_error {
public:
  TemplateError(const std::string& description, std::string token)
      : std::runtime_error(description + ": " + token), m_token(std::move(token)) {}

  const std::string& token() const { return m_token; }

private:
  std::string m_token;
};

/// What the tokens of a template expand to, for one attachment.
struct TemplateValues {
  std::string_view message{};                ///< {message}: the message's file name without extension
  std::optional<long long> ordinal{};        ///< {n}: none when the message has one attachment
  std::string_view name{};                   ///< {name}, {stem}, {ext}: the attachment's decoded name
  std::optional<common::MessageDate> date{}; ///< {date:FORMAT}: none when missing or unreadable
  std::string_view from{};                   ///< {from}: the sender's address
  std::string_view fromName{};               ///< {from_name}: the sender's display name
  std::string_view subject{};                ///< {subject}
};

/// One piece of a parsed template.
struct TemplatePiece {
  enum class Kind { Literal, LevelBreak, Message, Ordinal, Name, Stem, Ext, Date, From, FromName, Subject };
  Kind kind = Kind::Literal;
  /// The text of a literal, the strftime format of a date.
  std::string text;

  bool operator==(const TemplatePiece&) const = default;
};

/// A name or folder template, parsed once and expanded per attachment.
class NameTemplate {
public:
  /// The template of today's names: "{message}_{n}_{name}".
  static constexpr std::string_view kDefaultName = "{message}_{n}_{name}";

  /// Parses a file-name template. "{{" and "}}" stand for "{" and "}".
  /// A "/" or "\" in its literal text is refused: a file name holds no
  /// folder (that is what a folder template is for).
  static NameTemplate ParseName(std::string_view text);
  /// Parses a folder template: "/" in its literal text separates levels.
  static NameTemplate ParseFolder(std::string_view text);

  const std::vector<TemplatePiece>& pieces() const { return m_pieces; }
  /// Whether the template is kDefaultName, which expands exactly as
  /// BuildAttachmentFileName names.
  bool IsDefaultName() const;

private:
  static NameTemplate Parse(std::string_view text, bool folder);
  std::vector<TemplatePiece> m_pieces;
};

/// An expanded file name, and why it is not what the template gave when it
/// is not (for the manifest).
struct ExpandedName {
  std::string name;
  std::string note;
};

/// The file name `nameTemplate` gives for `values`, valid as a file-name
/// component (as by SanitizeFileName): every token's value is sanitised
/// before it joins the literal text, and the whole name after. An empty
/// {n} takes with it the literal character after it when that repeats the
/// one before it ("a_{n}_b" -> "a_b"), and an empty {ext} the "." before
/// it. The default template gives BuildAttachmentFileName's names. A name
/// that expands to nothing gets the default name instead, with a note.
ExpandedName ExpandFileName(const NameTemplate& nameTemplate, const TemplateValues& values);

/// The relative folder `folderTemplate` gives for `values`, one entry per
/// level, each a valid file-name component: separators inside a token's
/// value never make a level, ".." becomes "__" as in SanitizeFileName, and
/// empty levels are dropped (so a leading "/" makes no absolute path). No
/// level at all means the output folder itself.
std::vector<std::string> ExpandFolder(const NameTemplate& folderTemplate, const TemplateValues& values);

} // namespace pw::extract::output
