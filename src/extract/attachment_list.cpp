#include "extract/attachment_list.h"

#include <algorithm>
#include <optional>

#include "common/error.h"
#include "common/file_io.h"
#include "common/path_helpers.h"
#include "common/scratch_file.h"
#include "extract/duplicate_index.h"
#include "extract/extract_options.h"
#include "extract/manifest.h"
#include "extract/output/output_file.h"
#include "extract/output/output_name.h"
#include "extract/tnef/tnef_reader.h"

namespace pw::extract {

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; });
  return text;
}

/// The report for an attachment whose message file ends inside it.
std::string CutOffReport(const std::string& path, const std::string& name, std::uint64_t bytes,
                         const std::string& saved) {
  const std::string attachment = name.empty() ? "an attachment without a name" : "the attachment " + name;
  return "The message " + path + " ends inside " + attachment + "; only its first " + std::to_string(bytes) +
         (bytes == 1 ? " byte" : " bytes") + " could be saved to " + saved + ".";
}

/// The pieces a file kept apart from its message is copied in.
constexpr std::size_t kCopyBytes = 256 * 1024;

/// A TNEF stream read into a temporary file and mapped: the attachments'
/// views point into it.
struct MappedScratch {
  common::ScratchFile file;
  std::optional<common::MappedFile> map;
};

/// Writes the whole file at `path` to `out`, piece by piece.
void CopyFileInto(const std::string& path, output::OutputFile& out) {
  const common::OpenedFile file = common::OpenRegularFile(path);
  auto block = std::make_unique_for_overwrite<char[]>(kCopyBytes);
  for (;;) {
    const ssize_t got = common::ReadAll(file.fd.get(), block.get(), kCopyBytes);
    if (got < 0) {
      throw common::ErrnoError("Cannot read", path);
    }
    out.Write(std::string_view(block.get(), static_cast<std::size_t>(got)));
    if (static_cast<std::size_t>(got) < kCopyBytes) {
      return;
    }
  }
}

/// Writes `item` to an unnamed file in `folder` and publishes it under
/// `record.saved` (or the next free name); or, for a dry run, drops it;
/// or, when its bytes are in the folder already, drops it and points
/// `record` at them. Fills in `record`: name, size, digest, status, and
/// the loss of an item the message file ends inside as its note. Throws
/// what writing throws.
void SaveItem(const AttachmentItem& item, const std::string& folder, common::SessionState& state,
              ManifestRecord& record) {
  static const ExtractOptions kPlainRun;
  const ExtractOptions& options = state.options != nullptr ? *state.options : kPlainRun;
  output::OutputFile out(common::JoinPath(folder, record.saved));
  if (options.NeedsHashes()) {
    out.HashContent();
  }
  const mime::ContentEnd end = item.save(out);
  record.size = out.size();
  record.sha256 = out.ContentSha256().value_or("");
  std::string reached; // where the bytes are (or would be), for the note
  std::optional<std::string> existing;
  if (options.listOnly) {
    // The name saving would take now, a taken one numbered; `out` is
    // dropped unpublished.
    record.status = RecordStatus::Planned;
    reached = output::SetNewAttachnentName(out.wantedPath());
  } else if (state.duplicates != nullptr && !record.sha256.empty() &&
             (existing = state.duplicates->Find(out.size(), record.sha256))) {
    // The same bytes are there already: pointed at, not written again.
    record.status = RecordStatus::Duplicate;
    reached = common::JoinPath(folder, *existing);
  } else {
    reached = out.Publish();
    ++state.savedFiles;
    state.savedBytes += out.size();
    if (state.duplicates != nullptr && !record.sha256.empty()) {
      state.duplicates->Add(out.size(), record.sha256, common::FileNameFromPath(reached));
    }
  }
  record.saved = common::FileNameFromPath(reached);
  if (end == mime::ContentEnd::CutOff) {
    record.note = CutOffReport(record.message, item.name, out.size(), reached);
  }
}

} // namespace

AttachmentItem ViewItem(std::string name, std::string_view bytes) {
  return {std::move(name), [bytes](output::OutputFile& out) {
            out.Write(bytes);
            return mime::ContentEnd::Whole;
          }};
}

bool IsTnefAttachment(const std::string& name, const std::string& contentType) {
  return contentType == "application/ms-tnef" || contentType == "application/vnd.ms-tnef" ||
         Lower(name) == "winmail.dat";
}

void AddTnefContents(AttachmentList& list, const std::string& name,
                     const std::function<void(const std::function<void(std::string_view)>&)>& read,
                     const std::string& path, const common::StatementTrap& trap, int line) {
  auto scratch = std::make_shared<MappedScratch>();
  read([&scratch](std::string_view bytes) { scratch->file.Write(bytes); });
  scratch->map.emplace(scratch->file.fd(), scratch->file.size(), path);
  std::vector<tnef::Attachment> carried;
  try {
    carried = tnef::ReadTnef(scratch->map->bytes());
  } catch (const tnef::TnefError& error) {
    // Kept as it came: nothing of it is lost, and the reason is told.
    trap.Report(line,
                "The attachment " + name + " of " + path + " cannot be read as TNEF (" + error.what() +
                    "); it is saved as it is.",
                path);
    list.items.push_back(ViewItem(name, scratch->map->bytes()));
    list.keep.push_back(scratch);
    return;
  }
  if (carried.empty()) {
    // A stream of message text and properties only: kept whole, since the
    // body it carries may be all the message has.
    list.items.push_back(ViewItem(name, scratch->map->bytes()));
  }
  for (const auto& attachment : carried) {
    list.items.push_back(ViewItem(attachment.name, attachment.data));
  }
  list.keep.push_back(scratch);
}

AttachmentList ListMessageAttachments(const mime::MessageObject& message, const std::string& path,
                                      const common::StatementTrap& trap, int line,
                                      const StoredAttachmentLookup& stored) {
  AttachmentList list;
  list.facts = message.Facts();
  for (std::size_t index = 0; index < message.AttachmentCount(); ++index) {
    const std::string& name = message.FileName(index);
    if (const auto apart = stored ? stored(message.PartNumber(index)) : std::nullopt) {
      list.items.push_back({name, [file = *apart](output::OutputFile& out) {
                              CopyFileInto(file, out);
                              return mime::ContentEnd::Whole;
                            }});
      continue;
    }
    if (IsTnefAttachment(name, message.ContentType(index))) {
      AddTnefContents(
          list, name, [&](const auto& write) { message.ReadContent(index, write); }, path, trap, line);
      continue;
    }
    list.items.push_back({name, [&message, index](output::OutputFile& out) { return message.SaveContent(index, out); },
                          message.ContentType(index), message.IsInline(index)});
  }
  return list;
}

void SaveAttachments(const AttachmentList& list, const std::string& path, const std::string& baseName,
                     common::Host& host, common::SessionState& state, const common::StatementTrap& trap) {
  const bool numbering = list.items.size() > 1;
  long long ordinal = 1;
  for (const AttachmentItem& item : list.items) {
    const int line = numbering ? 124 : 126;
    ManifestRecord record;
    record.message = path;
    record.number = list.number;
    record.facts = list.facts;
    record.name = item.name;
    record.mimeType = item.mimeType;
    record.isInline = item.isInline;
    trap.Run(line, [&] {
      const auto number = numbering ? std::optional<long long>(ordinal) : std::nullopt;
      record.saved = output::BuildAttachmentFileName(baseName, number, item.name);
      try {
        SaveItem(item, host.OutputFolderText(), state, record);
      } catch (const std::exception& error) {
        record.status = RecordStatus::Failed;
        record.saved.clear();
        record.note = error.what();
        throw;
      }
      if (record.status != RecordStatus::Planned && !record.note.empty()) {
        // Cut off: what was there is kept, and the loss of the rest reported.
        trap.Report(line, record.note, path);
      }
    });
    if (state.records != nullptr) {
      trap.Run(line, [&] { state.records->Add(record); });
    }
    ++ordinal;
  }
  if (state.records != nullptr && !list.items.empty()) {
    trap.Run(numbering ? 124 : 126, [&] { state.records->EndMessage(); });
  }
}

} // namespace pw::extract
