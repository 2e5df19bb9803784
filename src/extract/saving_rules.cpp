// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/saving_rules.h"

#include <algorithm>
#include <utility>

#include "extract/attachment_list.h"
#include "extract/output/output_name.h"

namespace pw::extract {

namespace {

using Kind = output::TemplatePiece::Kind;

// False when no template was parsed, so options without templates never report a token.
bool Uses(const std::optional<output::NameTemplate>& parsed, Kind kind) {
  return parsed && std::any_of(parsed->pieces().begin(), parsed->pieces().end(),
                               [kind](const output::TemplatePiece& piece) { return piece.kind == kind; });
}

// Puts "; " only between notes and drops empty ones: "" then "a" then "b" gives "a; b".
void AddNote(std::string& notes, const std::string& note) {
  if (note.empty()) {
    return;
  }
  notes += notes.empty() ? "" : "; ";
  notes += note;
}

bool IsImage(const std::string& mimeType) { return mimeType.starts_with("image/"); }

} // namespace

// Each level ends in "/": levels {"in", "work"} and "a.pdf" give "in/work/a.pdf"; no levels give
// just the file name.
std::string SaveTarget::RelativePath() const {
  std::string path;
  for (const std::string& level : levels) {
    path += level + "/";
  }
  return path + fileName;
}

// A name template equal to the default is dropped, so TargetFor takes its plain path and
// NeedsFacts stays false for it; parse errors propagate to the caller.
SavingRules::SavingRules(ExtractOptions options) : m_options(std::move(options)) {
  if (!m_options.nameTemplate.empty()) {
    m_name = output::NameTemplate::ParseName(m_options.nameTemplate);
    if (m_name->IsDefaultName()) {
      m_name.reset();
    }
  }
  if (!m_options.intoTemplate.empty()) {
    m_folder = output::NameTemplate::ParseFolder(m_options.intoTemplate);
  }
  // The filter takes the four options as they are; SkipReason and SizeSkipReason only pass its
  // answers on.
  m_filter = {m_options.only, m_options.exclude, m_options.minSize, m_options.maxSize};
}

std::string SavingRules::SkipReason(const AttachmentItem& item) const {
  // The HTML reason comes first, so an inline image that the HTML body also shows is reported as
  // shown by the HTML.
  if (m_options.skipInline && (item.referencedFromHtml || (item.isInline && IsImage(item.mimeType)))) {
    return item.referencedFromHtml ? "left out by --skip-inline: the HTML body shows it"
                                   : "left out by --skip-inline: an inline image";
  }
  // Sizes are judged once the bytes are known.
  return m_filter.NameRefusal(item.name);
}

std::string SavingRules::SizeSkipReason(std::uint64_t size) const { return m_filter.SizeRefusal(size); }

SaveTarget SavingRules::TargetFor(const std::string& baseName, std::optional<long long> ordinal,
                                  const std::string& name, const mime::MessageFacts& facts) const {
  SaveTarget target;
  // Without templates the name is the plain run's, and the message facts are not read.
  if (!m_name && !m_folder) {
    target.fileName = output::BuildAttachmentFileName(baseName, ordinal, name);
    return target;
  }
  const output::TemplateValues values{baseName,          ordinal,        name,         facts.sent,
                                      facts.fromAddress, facts.fromName, facts.subject};
  if (m_name) {
    output::ExpandedName expanded = output::ExpandFileName(*m_name, values);
    target.fileName = std::move(expanded.name);
    AddNote(target.note, expanded.note);
  } else {
    target.fileName = output::BuildAttachmentFileName(baseName, ordinal, name);
  }
  // Without a folder template the levels stay empty: the file goes into the output folder itself.
  if (m_folder) {
    target.levels = output::ExpandFolder(*m_folder, values);
  }
  return target;
}

// The Date part is written only when a missing Date changes something. With no Date, a {date}
// token and message times, it reads "the message has no Date: its {date} tokens are empty, and the
// file has the time it was written". A missing sender address is then added after "; ".
std::string SavingRules::MissingFactsNote(const mime::MessageFacts& facts) const {
  std::string note;
  if (!facts.sent) {
    std::vector<std::string> effects;
    if (Uses(m_name, Kind::Date) || Uses(m_folder, Kind::Date)) {
      effects.emplace_back("its {date} tokens are empty");
    }
    if (m_options.fileTimes == FileTimes::Message) {
      effects.emplace_back("the file has the time it was written");
    }
    if (!effects.empty()) {
      // At most two effects exist, so front and back are the first and the second.
      note = (facts.dateUnreadable ? "the message's Date cannot be read: " : "the message has no Date: ") +
             effects.front() + (effects.size() > 1 ? ", and " + effects.back() : "");
    }
  }
  if (facts.fromAddress.empty() && (Uses(m_name, Kind::From) || Uses(m_folder, Kind::From))) {
    AddNote(note, "the message's From has no address: its {from} tokens are empty");
  }
  return note;
}

// Null, the time of writing, unless the message's time was asked for and the message has a
// readable Date.
std::optional<std::chrono::sys_seconds> SavingRules::FileTime(const mime::MessageFacts& facts) const {
  if (m_options.fileTimes != FileTimes::Message || !facts.sent) {
    return std::nullopt;
  }
  return facts.sent->utc;
}

} // namespace pw::extract
