// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "extract/attachment_filter.h"
#include "extract/extract_options.h"
#include "extract/mime/message_object.h"
#include "extract/output/name_template.h"

namespace pw::extract {

struct AttachmentItem;

/// Where one attachment goes: the subfolder levels under the output
/// folder (none: the folder itself) and the file name, both valid and
/// sanitised; `note` says why they are not what the templates asked for,
/// when they are not.
struct SaveTarget {
  std::vector<std::string> levels;
  std::string fileName;
  std::string note;

  /// The levels and the name joined with "/": the path relative to the
  /// output folder.
  std::string RelativePath() const;
};

/// A run's options, parsed once: which attachments are saved, under what
/// names and folders, with what modification time. The plain rules (no
/// options) give today's names and save everything.
class SavingRules {
public:
  /// The plain run's rules.
  SavingRules() = default;
  /// Parses the templates and takes the filters of `options`. Throws
  /// output::TemplateError for a template that does not parse.
  explicit SavingRules(ExtractOptions options);

  const ExtractOptions& options() const { return m_options; }

  /// Whether the rules use the message's facts (its date, its sender): a
  /// template, or the message's date as the files' time.
  bool NeedsFacts() const { return m_name || m_folder || m_options.fileTimes == FileTimes::Message; }

  /// Why `item` is left out before its bytes are read (a name filter, an
  /// inline image); empty when it is not.
  std::string SkipReason(const AttachmentItem& item) const;
  /// Why an attachment of `size` bytes is left out; empty when it is not.
  std::string SizeSkipReason(std::uint64_t size) const;

  /// Where an attachment goes, from its message's `baseName`, its ordinal
  /// (none when the message has one attachment), its decoded name and the
  /// message's facts.
  SaveTarget TargetFor(const std::string& baseName, std::optional<long long> ordinal, const std::string& name,
                       const mime::MessageFacts& facts) const;

  /// The modification time saved files of a message with `facts` get:
  /// none for the time of writing.
  std::optional<std::chrono::sys_seconds> FileTime(const mime::MessageFacts& facts) const;

  /// What the manifest says of a message whose Date or sender address the
  /// options needed and it lacks; empty when nothing is missing.
  std::string MissingFactsNote(const mime::MessageFacts& facts) const;

private:
  ExtractOptions m_options;
  std::optional<output::NameTemplate> m_name;   ///< none: today's names
  std::optional<output::NameTemplate> m_folder; ///< none: no subfolders
  AttachmentFilter m_filter;
};

} // namespace pw::extract
