// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/attachment_list.h"

#include <algorithm>
#include <optional>

#include "common/ascii_case.h"
#include "common/error.h"
#include "common/file_io.h"
#include "common/scratch_file.h"
#include "extract/output/output_file.h"
#include "extract/tnef/tnef_reader.h"

namespace pw::extract {

namespace {

/// The pieces a file kept apart from its message is copied in.
constexpr std::size_t kCopyBytes = 256 * 1024;

/// A TNEF stream read into a temporary file and mapped: the attachments'
/// views point into it.
struct MappedScratch {
  // The file is filled first and mapped once its size is known, which is why map is optional and
  // emplaced later. Declared after file, the map is destroyed first.
  common::ScratchFile file;
  std::optional<common::MappedFile> map;
};

/// Writes the whole file at `path` to `out`, piece by piece.
void CopyFileInto(const std::string& path, output::OutputFile& out) {
  const common::OpenedFile file = common::OpenRegularFile(path);
  // The buffer is left uninitialised, since each read overwrites a piece before it is used.
  auto block = std::make_unique_for_overwrite<char[]>(kCopyBytes);
  for (;;) {
    const ssize_t got = common::ReadAll(file.fd.get(), block.get(), kCopyBytes);
    if (got < 0) {
      throw common::ErrnoError("Cannot read", path);
    }
    out.Write(std::string_view(block.get(), static_cast<std::size_t>(got)));
    // A read shorter than a full piece is taken as the end. A file of an exact multiple of 256 KiB
    // ends with one empty read and an empty write.
    if (static_cast<std::size_t>(got) < kCopyBytes) {
      return;
    }
  }
}

} // namespace

AttachmentItem ViewItem(std::string name, std::string_view bytes) {
  // The lambda holds only the view, so whatever owns bytes must outlive the item; AddTnefContents
  // keeps its scratch in list.keep for that.
  return {std::move(name), [bytes](output::OutputFile& out) {
            out.Write(bytes);
            return mime::ContentEnd::Whole;
          }};
}

bool IsTnefAttachment(const std::string& name, const std::string& contentType) {
  // Types compare exactly as given; only the name is compared without regard to ASCII case.
  return contentType == "application/ms-tnef" || contentType == "application/vnd.ms-tnef" ||
         common::LowerAscii(name) == "winmail.dat";
}

void AddTnefContents(AttachmentList& list, const std::string& name,
                     const std::function<void(const std::function<void(std::string_view)>&)>& read,
                     const std::string& path, const common::StatementTrap& trap, int line) {
  auto scratch = std::make_shared<MappedScratch>();
  // The content is streamed into the scratch file, then mapped whole for the TNEF reader. Failures
  // of writing or mapping are not caught here and reach the caller.
  read([&scratch](std::string_view bytes) { scratch->file.Write(bytes); });
  scratch->map.emplace(scratch->file.fd(), scratch->file.size(), path);
  std::vector<tnef::Attachment> carried;
  try {
    // Only TnefError is turned into a report. The attachments returned view bytes inside the
    // mapping.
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
  // Each carried attachment is listed under its own name, in the order the reader returned them.
  for (const auto& attachment : carried) {
    list.items.push_back(ViewItem(attachment.name, attachment.data));
  }
  // The shared scratch lives as long as the list, which keeps the mapping behind every view valid.
  list.keep.push_back(scratch);
}

AttachmentList ListMessageAttachments(const mime::MessageObject& message, const std::string& path,
                                      const common::StatementTrap& trap, int line, const StoredAttachmentLookup& stored,
                                      bool findHtmlReferences) {
  AttachmentList list;
  for (std::size_t index = 0; index < message.AttachmentCount(); ++index) {
    const std::string& name = message.FileName(index);
    // An attachment stored apart, found by its part number, is copied from that file instead of
    // being decoded from the message. With no lookup, every attachment comes from the message.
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
    // Items capture the message by reference, so the message must outlive the list until every
    // item's save has run.
    AttachmentItem item{name, [&message, index](output::OutputFile& out) { return message.SaveContent(index, out); },
                        message.ContentType(index), message.IsInline(index)};
    // Whether HTML refers to the part is worked out only when asked for; otherwise the flag is
    // false.
    item.referencedFromHtml = findHtmlReferences && message.IsReferencedFromHtml(index);
    // Only these two types, compared exactly, get a reader for the nested message's bytes.
    if (item.mimeType == "message/rfc822" || item.mimeType == "message/global") {
      item.readMessage = [&message, index](const auto& write) { message.ReadContent(index, write); };
    }
    list.items.push_back(std::move(item));
  }
  return list;
}

} // namespace pw::extract
