#include "extract/attachment_saving.h"

#include <optional>
#include <utility>

#include "common/path_helpers.h"
#include "common/scratch_file.h"
#include "extract/duplicate_index.h"
#include "extract/manifest.h"
#include "extract/output/output_file.h"
#include "extract/output/output_name.h"
#include "extract/output/subfolder.h"
#include "extract/saving_rules.h"

namespace pw::extract {

namespace {

/// The report for an attachment whose message file ends inside it.
std::string CutOffReport(const std::string& path, const std::string& name, std::uint64_t bytes,
                         const std::string& saved) {
  const std::string attachment = name.empty() ? "an attachment without a name" : "the attachment " + name;
  return "The message " + path + " ends inside " + attachment + "; only its first " + std::to_string(bytes) +
         (bytes == 1 ? " byte" : " bytes") + " could be saved to " + saved + ".";
}

void AddNote(std::string& notes, const std::string& note) {
  if (note.empty()) {
    return;
  }
  notes += notes.empty() ? "" : "; ";
  notes += note;
}

/// `relative` (a path under the output folder) with its last component
/// replaced by that of `reached`, the path a file was published under.
std::string WithFileName(const std::string& relative, const std::string& reached) {
  const auto slash = relative.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : relative.substr(0, slash + 1);
  return folder + common::FileNameFromPath(reached);
}

/// One message's items being saved: what every item needs.
class MessageSaving {
public:
  MessageSaving(const SavingRules& rules, common::Host& host, common::SessionState& state,
                const common::StatementTrap& trap, std::string path, int depth)
      : m_rules(rules), m_host(host), m_state(state), m_trap(trap), m_path(std::move(path)), m_depth(depth) {}

  void SaveAll(const AttachmentList& list, const std::string& baseName);

private:
  void SaveOne(const AttachmentItem& item, const std::string& baseName, std::optional<long long> ordinal,
               ManifestRecord& record, int line);
  std::optional<std::string> SaveItem(const AttachmentItem& item, const SaveTarget& target,
                                      const std::optional<std::chrono::sys_seconds>& fileTime, ManifestRecord& record);
  void OpenAttachedMessage(const AttachmentItem& item, const ManifestRecord& record, std::uint64_t number, int line);

  const SavingRules& m_rules;
  common::Host& m_host;
  common::SessionState& m_state;
  const common::StatementTrap& m_trap;
  std::string m_path;
  int m_depth;
};

void MessageSaving::SaveAll(const AttachmentList& list, const std::string& baseName) {
  const bool numbering = list.items.size() > 1;
  const int line = numbering ? 124 : 126;
  long long ordinal = 1;
  for (const AttachmentItem& item : list.items) {
    ManifestRecord record;
    record.message = m_path;
    record.number = list.number;
    record.facts = list.facts;
    record.name = item.name;
    record.mimeType = item.mimeType;
    record.isInline = item.isInline;
    SaveOne(item, baseName, numbering ? std::optional<long long>(ordinal) : std::nullopt, record, line);
    if (m_state.records != nullptr) {
      m_trap.Run(line, [&] { m_state.records->Add(record); });
    }
    if (m_rules.options().recurse && item.readMessage && record.status != RecordStatus::Failed &&
        record.status != RecordStatus::Skipped) {
      OpenAttachedMessage(item, record, list.number, line);
    }
    ++ordinal;
  }
  if (m_state.records != nullptr && !list.items.empty() && m_depth == 0) {
    m_trap.Run(line, [&] { m_state.records->EndMessage(); });
  }
}

void MessageSaving::SaveOne(const AttachmentItem& item, const std::string& baseName, std::optional<long long> ordinal,
                            ManifestRecord& record, int line) {
  if (std::string reason = m_rules.SkipReason(item); !reason.empty()) {
    record.status = RecordStatus::Skipped;
    record.note = std::move(reason);
    return;
  }
  m_trap.Run(line, [&] {
    std::optional<std::string> cutOff;
    try {
      const SaveTarget target = m_rules.TargetFor(baseName, ordinal, item.name, record.facts);
      record.note = target.note;
      AddNote(record.note, m_rules.MissingFactsNote(record.facts));
      cutOff = SaveItem(item, target, m_rules.FileTime(record.facts), record);
    } catch (const std::exception& error) {
      record.status = RecordStatus::Failed;
      record.saved.clear();
      AddNote(record.note, error.what());
      throw;
    }
    if (cutOff) {
      AddNote(record.note, *cutOff);
      if (record.status != RecordStatus::Planned) {
        // Cut off: what was there is kept, and the loss of the rest reported.
        m_trap.Report(line, *cutOff, m_path);
      }
    }
  });
}

/// Writes `item` to an unnamed file and publishes it under `target` (or
/// the next free name); or, for a dry run, drops it; or, when its bytes are
/// in the folder already or a size filter leaves it out, drops it and says
/// so in `record`. Fills in `record`: the saved path, size, digest, status.
/// Returns the report of an item the message file ends inside. Throws what
/// writing throws.
std::optional<std::string> MessageSaving::SaveItem(const AttachmentItem& item, const SaveTarget& target,
                                                   const std::optional<std::chrono::sys_seconds>& fileTime,
                                                   ManifestRecord& record) {
  const ExtractOptions& options = m_rules.options();
  const std::string outputFolder = m_host.OutputFolderText();
  std::string targetFolder = outputFolder;
  std::string writeFolder = outputFolder;
  if (!target.levels.empty()) {
    if (options.listOnly) {
      // A dry run makes no folder: its unnamed files go to the output folder.
      for (const std::string& level : target.levels) {
        targetFolder = common::JoinPath(targetFolder, level);
      }
    } else {
      targetFolder = output::OpenSubfolder(outputFolder, target.levels).path;
      writeFolder = targetFolder;
    }
  }
  const std::string targetPath = common::JoinPath(targetFolder, target.fileName);
  output::OutputFile out(common::JoinPath(writeFolder, target.fileName));
  if (options.NeedsHashes()) {
    out.HashContent();
  }
  const mime::ContentEnd end = item.save(out);
  record.size = out.size();
  record.sha256 = out.ContentSha256().value_or("");
  record.saved = target.RelativePath();
  std::string reached = targetPath; // where the bytes are (or would be), for the report
  std::optional<std::string> existing;
  if (std::string reason = m_rules.SizeSkipReason(out.size()); !reason.empty()) {
    record.status = RecordStatus::Skipped;
    record.saved.clear();
    AddNote(record.note, reason);
    return std::nullopt;
  }
  if (options.listOnly) {
    // The name saving would take now, a taken one numbered; `out` is
    // dropped unpublished.
    record.status = RecordStatus::Planned;
    reached = output::SetNewAttachnentName(targetPath);
    record.saved = WithFileName(record.saved, reached);
  } else if (m_state.duplicates != nullptr && !record.sha256.empty() &&
             (existing = m_state.duplicates->Find(out.size(), record.sha256))) {
    // The same bytes are there already: pointed at, not written again.
    record.status = RecordStatus::Duplicate;
    record.saved = *existing;
    reached = common::JoinPath(outputFolder, *existing);
  } else {
    if (fileTime) {
      out.SetModificationTime(*fileTime);
    }
    reached = out.Publish();
    record.saved = WithFileName(record.saved, reached);
    ++m_state.savedFiles;
    m_state.savedBytes += out.size();
    if (m_state.duplicates != nullptr && !record.sha256.empty()) {
      m_state.duplicates->Add(out.size(), record.sha256, record.saved);
    }
  }
  if (end == mime::ContentEnd::CutOff) {
    return CutOffReport(m_path, item.name, out.size(), reached);
  }
  return std::nullopt;
}

/// Saves the attachments of the attached message `item`, named after the
/// file it was saved as.
void MessageSaving::OpenAttachedMessage(const AttachmentItem& item, const ManifestRecord& record, std::uint64_t number,
                                        int line) {
  if (m_depth >= kDeepestAttachedMessage) {
    m_trap.Report(line,
                  "The attached message " + record.saved + " of " + m_path + " lies more than " +
                      std::to_string(kDeepestAttachedMessage) +
                      " attached messages deep; it is saved whole, its attachments are not extracted.",
                  m_path);
    return;
  }
  mime::MessageObject inner;
  AttachmentList list;
  const bool read = m_trap.Run(line, [&] {
    common::ScratchFile text;
    item.readMessage([&text](std::string_view bytes) { text.Write(bytes); });
    inner.LoadFromOpenedFile(text.Reopen(), m_path);
    list = ListMessageAttachments(inner, m_path, m_trap, line, {}, m_rules.options().skipInline);
    list.facts = inner.Facts();
  });
  if (!read) {
    return;
  }
  list.number = number;
  MessageSaving(m_rules, m_host, m_state, m_trap, m_path, m_depth + 1)
      .SaveAll(list, common::StripExtension(common::FileNameFromPath(record.saved)));
}

} // namespace

void SaveAttachments(const AttachmentList& list, const std::string& path, const std::string& baseName,
                     common::Host& host, common::SessionState& state, const common::StatementTrap& trap) {
  static const SavingRules kPlainRun;
  const SavingRules& rules = state.rules != nullptr ? *state.rules : kPlainRun;
  MessageSaving(rules, host, state, trap, path, 0).SaveAll(list, baseName);
}

} // namespace pw::extract
