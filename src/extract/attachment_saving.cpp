// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/attachment_saving.h"

#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "common/path_helpers.h"
#include "common/scratch_file.h"
#include "extract/deferred_actions.h"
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

/// One attachment decoded into an unnamed file, and what publishing it
/// needs. Copied into the committer's step when publishing is deferred.
struct DecodedFile {
  std::shared_ptr<output::OutputFile> out;
  std::string outputFolder;
  std::string targetPath; ///< where it is to be published
  std::optional<std::chrono::sys_seconds> fileTime;
  mime::ContentEnd end = mime::ContentEnd::Whole;
  std::string itemName;
};

/// An attached message read out for --recurse before its file is
/// published: its bytes, or why they could not be read.
struct ReadMessage {
  std::optional<common::ScratchFile> text;
  std::exception_ptr failure;
};

/// One message's items being saved: what every item needs.
class MessageSaving {
public:
  MessageSaving(const SavingRules& rules, common::Host& host, common::SessionState& state,
                const common::StatementTrap& trap, std::string path, int depth)
      : m_rules(rules), m_host(host), m_state(state), m_trap(trap), m_path(std::move(path)), m_depth(depth) {}

  void SaveAll(const AttachmentList& list, const std::string& baseName);

private:
  void SaveOne(const AttachmentItem& item, const std::string& baseName, std::optional<long long> ordinal,
               const std::shared_ptr<ManifestRecord>& record, int line);
  std::optional<DecodedFile> DecodeItem(const AttachmentItem& item, const SaveTarget& target,
                                        const std::optional<std::chrono::sys_seconds>& fileTime,
                                        ManifestRecord& record);
  void OpenAttachedMessage(const AttachmentItem& item, const ManifestRecord& record, std::uint64_t number, int line);
  void DeferAttachedMessage(const AttachmentItem& item, const std::shared_ptr<ManifestRecord>& record,
                            std::uint64_t number, int line);
  void SaveAttachedMessage(ReadMessage& read, const ManifestRecord& record, std::uint64_t number, int line);

  const SavingRules& m_rules;
  common::Host& m_host;
  common::SessionState& m_state;
  const common::StatementTrap& m_trap;
  std::string m_path;
  int m_depth;
};

/// Publishes `file` under its target (or the next free name); or, for a
/// dry run, only finds that name; or, when its bytes are in the folder
/// already, drops it and names the file that holds them. Completes
/// `record` and counts what was saved in `state`. Returns the report of an
/// item the message file ends inside. Throws what publishing throws.
std::optional<std::string> PublishFile(DecodedFile& file, ManifestRecord& record, common::SessionState& state,
                                       bool listOnly, const std::string& messagePath) {
  output::OutputFile& out = *file.out;
  std::string reached = file.targetPath; // where the bytes are (or would be), for the report
  std::optional<std::string> existing;
  if (listOnly) {
    // The name saving would take now, a taken one numbered; `out` is
    // dropped unpublished.
    record.status = RecordStatus::Planned;
    reached = output::SetNewAttachnentName(file.targetPath);
    record.saved = WithFileName(record.saved, reached);
  } else if (state.duplicates != nullptr && !record.sha256.empty() &&
             (existing = state.duplicates->Find(out.size(), record.sha256))) {
    // The same bytes are there already: pointed at, not written again.
    record.status = RecordStatus::Duplicate;
    record.saved = *existing;
    reached = common::JoinPath(file.outputFolder, *existing);
  } else {
    if (file.fileTime) {
      out.SetModificationTime(*file.fileTime);
    }
    reached = out.Publish();
    record.saved = WithFileName(record.saved, reached);
    ++state.savedFiles;
    state.savedBytes += out.size();
    if (state.duplicates != nullptr && !record.sha256.empty()) {
      state.duplicates->Add(out.size(), record.sha256, record.saved);
    }
  }
  file.out.reset(); // an unpublished one is dropped now, not with the step
  if (file.end == mime::ContentEnd::CutOff) {
    return CutOffReport(messagePath, file.itemName, record.size.value_or(0), reached);
  }
  return std::nullopt;
}

/// PublishFile as statement `line` of `trap`: a failure marks `record`
/// failed and is reported; a cut-off item is reported after it is saved.
void CompleteFile(DecodedFile& file, ManifestRecord& record, common::SessionState& state, bool listOnly,
                  const std::string& messagePath, const common::StatementTrap& trap, int line) {
  trap.Run(line, [&] {
    std::optional<std::string> cutOff;
    try {
      cutOff = PublishFile(file, record, state, listOnly, messagePath);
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
        trap.Report(line, *cutOff, messagePath);
      }
    }
  });
}

bool OpensAsMessage(const ManifestRecord& record) {
  return record.status != RecordStatus::Failed && record.status != RecordStatus::Skipped;
}

void MessageSaving::SaveAll(const AttachmentList& list, const std::string& baseName) {
  const bool numbering = list.items.size() > 1;
  const int line = numbering ? 124 : 126;
  long long ordinal = 1;
  for (const AttachmentItem& item : list.items) {
    auto record = std::make_shared<ManifestRecord>();
    record->message = m_path;
    record->number = list.number;
    record->facts = list.facts;
    record->name = item.name;
    record->mimeType = item.mimeType;
    record->isInline = item.isInline;
    SaveOne(item, baseName, numbering ? std::optional<long long>(ordinal) : std::nullopt, record, line);
    if (m_state.records != nullptr) {
      AtCommit(m_state.deferred, [&state = m_state, trap = m_trap, record, line] {
        trap.Run(line, [&] { state.records->Add(*record); });
      });
    }
    if (m_rules.options().recurse && item.readMessage && OpensAsMessage(*record)) {
      if (Deferring(m_state.deferred)) {
        DeferAttachedMessage(item, record, list.number, line);
      } else {
        OpenAttachedMessage(item, *record, list.number, line);
      }
    }
    ++ordinal;
  }
  if (m_state.records != nullptr && !list.items.empty() && m_depth == 0) {
    AtCommit(m_state.deferred,
             [&state = m_state, trap = m_trap, line] { trap.Run(line, [&] { state.records->EndMessage(); }); });
  }
}

void MessageSaving::SaveOne(const AttachmentItem& item, const std::string& baseName, std::optional<long long> ordinal,
                            const std::shared_ptr<ManifestRecord>& record, int line) {
  if (std::string reason = m_rules.SkipReason(item); !reason.empty()) {
    record->status = RecordStatus::Skipped;
    record->note = std::move(reason);
    return;
  }
  std::optional<DecodedFile> decoded;
  m_trap.Run(line, [&] {
    try {
      const SaveTarget target = m_rules.TargetFor(baseName, ordinal, item.name, record->facts);
      record->note = target.note;
      AddNote(record->note, m_rules.MissingFactsNote(record->facts));
      decoded = DecodeItem(item, target, m_rules.FileTime(record->facts), *record);
    } catch (const std::exception& error) {
      record->status = RecordStatus::Failed;
      record->saved.clear();
      AddNote(record->note, error.what());
      throw;
    }
  });
  if (!decoded) {
    return;
  }
  AtCommitFile(m_state.deferred, [&state = m_state, trap = m_trap, path = m_path, listOnly = m_rules.options().listOnly,
                                  file = std::move(*decoded), record,
                                  line]() mutable { CompleteFile(file, *record, state, listOnly, path, trap, line); });
}

/// Writes `item` to an unnamed file, to be published under `target` (for
/// a dry run, only to tell its size and digest). Fills in `record`: the
/// path it is to have, size, digest. Returns nothing when a size filter
/// leaves it out (`record` says so). Throws what writing throws.
std::optional<DecodedFile> MessageSaving::DecodeItem(const AttachmentItem& item, const SaveTarget& target,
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
  DecodedFile file;
  file.out = std::make_shared<output::OutputFile>(common::JoinPath(writeFolder, target.fileName));
  if (options.NeedsHashes()) {
    file.out->HashContent();
  }
  file.end = item.save(*file.out);
  record.size = file.out->size();
  record.sha256 = file.out->ContentSha256().value_or("");
  record.saved = target.RelativePath();
  if (std::string reason = m_rules.SizeSkipReason(file.out->size()); !reason.empty()) {
    record.status = RecordStatus::Skipped;
    record.saved.clear();
    AddNote(record.note, reason);
    return std::nullopt;
  }
  if (!options.listOnly) {
    // Written out here: on a worker of a parallel run, not on the committer.
    file.out->FinishWrites();
  }
  file.outputFolder = outputFolder;
  file.targetPath = common::JoinPath(targetFolder, target.fileName);
  file.fileTime = fileTime;
  file.itemName = item.name;
  return file;
}

/// Saves the attachments of the attached message `item`, named after the
/// file it was saved as.
void MessageSaving::OpenAttachedMessage(const AttachmentItem& item, const ManifestRecord& record, std::uint64_t number,
                                        int line) {
  ReadMessage read;
  if (m_depth < kDeepestAttachedMessage) {
    try {
      read.text.emplace();
      item.readMessage([&read](std::string_view bytes) { read.text->Write(bytes); });
    } catch (...) {
      read.failure = std::current_exception();
    }
  }
  SaveAttachedMessage(read, record, number, line);
}

/// OpenAttachedMessage for a worker: the attached message is read out now
/// (the message holding it is gone by the commit), and opened by the
/// committer once its file has its name, which names its attachments.
void MessageSaving::DeferAttachedMessage(const AttachmentItem& item, const std::shared_ptr<ManifestRecord>& record,
                                         std::uint64_t number, int line) {
  auto read = std::make_shared<ReadMessage>();
  if (m_depth < kDeepestAttachedMessage) {
    try {
      read->text.emplace();
      item.readMessage([&read](std::string_view bytes) { read->text->Write(bytes); });
    } catch (...) {
      read->failure = std::current_exception();
    }
  }
  m_state.deferred->Add([rules = &m_rules, host = &m_host, &state = m_state, trap = m_trap, path = m_path,
                         depth = m_depth, read, record, number, line] {
    // Publishing may have failed since: then -j 1 would not open it either.
    if (OpensAsMessage(*record)) {
      MessageSaving(*rules, *host, state, trap, path, depth).SaveAttachedMessage(*read, *record, number, line);
    }
  });
}

/// Opens the attached message read out into `read` and saves its
/// attachments, one level deeper; too deep, only reports that it is not
/// opened.
void MessageSaving::SaveAttachedMessage(ReadMessage& read, const ManifestRecord& record, std::uint64_t number,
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
  const bool opened = m_trap.Run(line, [&] {
    if (read.failure) {
      std::rethrow_exception(read.failure);
    }
    inner.LoadFromOpenedFile(read.text->Reopen(), m_path);
    list = ListMessageAttachments(inner, m_path, m_trap, line, {}, m_rules.options().skipInline);
    list.facts = inner.Facts();
  });
  if (!opened) {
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
