// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/mail_file.h"

#include <array>
#include <ctime>
#include <optional>
#include <utility>

#include "common/ascii_case.h"
#include "common/error.h"
#include "common/path_helpers.h"
#include "common/report_locations.h"
#include "common/scratch_file.h"
#include "common/statement_trap.h"
#include "extract/attachment_list.h"
#include "extract/attachment_saving.h"
#include "extract/container_message.h"
#include "extract/deferred_actions.h"
#include "extract/eml_extract.h"
#include "extract/mailbox/byte_source.h"
#include "extract/mailbox/emlx.h"
#include "extract/mailbox/mail_kind.h"
#include "extract/mailbox/mbox_splitter.h"
#include "extract/mime/message_object.h"
#include "extract/outlook/outlook_message.h"
#include "extract/output/output_file.h"
#include "extract/tnef/tnef_reader.h"

namespace pw::extract {

namespace {

/// The number of messages in the mbox at `path`: one quick pass, so that
/// progress can say "1,204 of 9,800" and a single message keeps its name.
std::uint64_t CountMboxMessages(const std::string& path) {
  mailbox::FileSource source(path);
  mailbox::MboxSplitter splitter(source);
  std::uint64_t count = 0;
  while (const auto entry = splitter.Next()) {
    // Only Message entries are counted; a Prefix of bytes before the first message is not a
    // message.
    count += entry->kind == mailbox::MboxEntry::Kind::Message ? 1 : 0;
  }
  return count;
}

/// Extracts one message of a container under `baseName`; `number` is its
/// number in the container for the records (0: the file holds one).
void ExtractContainedMessage(const std::string& path, const std::string& baseName, const MessageRange& range,
                             common::Host& host, common::SessionState& state, const StoredAttachmentLookup& stored = {},
                             std::uint64_t number = 0) {
  // The message is loaded by LoadContainerMessage from `range` of the container's descriptor
  // rather than from a file of its own; `stored` and `number` are passed through unchanged.
  ExtractMessage({path, baseName, baseName,
                  [&](mime::MessageObject& message, mime::DecodeAhead* decodedAhead) {
                    LoadContainerMessage(message, range, path, decodedAhead);
                  },
                  false, stored, number},
                 host, state);
}

/// True for Apple Mail's ".partial.emlx", whose large attachments are kept
/// in the mailbox's Attachments folder instead of the message.
bool IsPartialEmlx(const std::string& path) { return path.ends_with(".partial.emlx"); }

// Walks the mbox twice: once to count the messages so the progress text and names can use the
// total, then again to extract each one. Each step runs under the trap with its own location
// number, and a step whose Run returns false ends the mbox.
void ExtractMbox(const std::string& path, common::Host& host, common::SessionState& state,
                 const common::StatementTrap& trap) {
  std::uint64_t total = 0;
  // If counting fails, nothing in the mbox is extracted.
  if (!trap.Run(200, [&] { total = CountMboxMessages(path); })) {
    return;
  }
  const std::string fileName = common::FileNameFromPath(path);
  const std::string stem = common::StripExtension(fileName);
  std::optional<common::OpenedFile> file;
  std::optional<mailbox::FileSource> source;
  std::optional<mailbox::MboxSplitter> splitter;
  // The file is opened twice: the OpenedFile's descriptor is what each message is loaded from by
  // range, and the FileSource is what the splitter reads front to back.
  if (!trap.Run(202, [&] {
        file.emplace(common::OpenRegularFile(path));
        source.emplace(path);
        splitter.emplace(*source);
      })) {
    return;
  }
  for (;;) {
    std::optional<mailbox::MboxEntry> entry;
    // Both a failed split and the end of the entries (no entry) end the loop.
    if (!trap.Run(204, [&] { entry = splitter->Next(); }) || !entry) {
      return;
    }
    if (entry->kind == mailbox::MboxEntry::Kind::Prefix) {
      // Bytes that belong to no message are not read, but not passed over
      // in silence either.
      trap.Report(206,
                  "The first " + FormatCount(entry->length) + " bytes of " + path +
                      " come before its first message and are no message; they were not read.",
                  path);
      continue;
    }
    const std::string number = std::to_string(entry->number);
    // Progress text and letting host events run are best effort: their trap result is ignored and
    // extraction goes on.
    trap.Run(208, [&] {
      host.SetProgressText("Processing: " + fileName + " (" + FormatCount(entry->number) + " of " + FormatCount(total) +
                           ")");
    });
    trap.Run(210, [&] { host.LetEventsRun(); });
    // Example: "Inbox.mbox" with three messages gives "Inbox-1", "Inbox-2" and "Inbox-3"; with
    // exactly one, it gives "Inbox".
    const std::string baseName = total == 1 ? stem : stem + "-" + number;
    ExtractContainedMessage(path, baseName, {file->fd.get(), entry->offset, entry->length, true}, host, state, {},
                            entry->number);
  }
}

// Finds the message between the count line and the trailing property list, then extracts only
// those bytes from the open file.
void ExtractEmlx(const std::string& path, common::Host& host, common::SessionState& state,
                 const common::StatementTrap& trap) {
  std::optional<common::OpenedFile> file;
  mailbox::EmlxRange range;
  if (!trap.Run(220, [&] {
        range = mailbox::LocateEmlxMessage(path);
        file.emplace(common::OpenRegularFile(path));
      })) {
    return;
  }
  std::string baseName = common::StripExtension(common::FileNameFromPath(path));
  StoredAttachmentLookup stored;
  if (IsPartialEmlx(path)) {
    baseName = common::StripExtension(baseName); // "123.partial" names message 123
    // The lookup captures `path` by reference, so it is valid only while this call runs; each part
    // number asks for the one file kept for that part.
    stored = [&path](const std::string& partNumber) { return mailbox::StoredAttachmentPath(path, partNumber); };
  }
  ExtractContainedMessage(path, baseName, {file->fd.get(), range.offset, range.length, false}, host, state, stored);
}

void ExtractTnefFile(const std::string& path, common::Host& host, common::SessionState& state,
                     const common::StatementTrap& trap) {
  AttachmentList list;
  std::optional<common::OpenedFile> file;
  std::optional<common::MappedFile> map;
  std::vector<tnef::Attachment> carried;
  // Counted as a message read before anything is tried, so a file that fails below is still
  // counted.
  CountMessageRead(state);
  if (!trap.Run(230, [&] {
        file.emplace(common::OpenRegularFile(path));
        map.emplace(file->fd.get(), static_cast<std::uint64_t>(file->info.st_size), path);
        carried = tnef::ReadTnef(map->bytes());
      })) {
    // A file that cannot be opened, mapped or parsed as TNEF goes to the list of files that gave
    // nothing, and the run goes on.
    trap.Run(232, [&] { state.unrecognizedFilesList += "\r\n" + path; });
    return;
  }
  if (carried.empty()) {
    // Message text only: nothing to save, but not passed over in silence.
    trap.Run(234, [&] { state.unrecognizedFilesList += "\r\n" + path; });
    return;
  }
  for (const auto& attachment : carried) {
    list.items.push_back(ViewItem(attachment.name, attachment.data));
  }
  // The carried files are named as the attachments of a message file named like the TNEF file
  // without its extension.
  SaveAttachments(list, path, common::StripExtension(common::FileNameFromPath(path)), host, state, trap);
}

/// The name an attachment of an Outlook message is saved under: an
/// attached Outlook item as "<its subject>.msg", like an attached message.
std::string OutlookAttachmentName(const outlook::OutlookAttachment& attachment) {
  // Example: an attached item with subject "Report" is saved as "Report.msg"; with an empty
  // subject, its BestName with ".msg" added.
  if (attachment.kind == outlook::AttachmentKind::EmbeddedMessage) {
    return (attachment.embeddedSubject.empty() ? attachment.BestName() : attachment.embeddedSubject) + ".msg";
  }
  return attachment.BestName();
}

/// The facts of an Outlook message, in the form a MIME message gives them.
mime::MessageFacts OutlookFacts(const outlook::OutlookMessage& message) {
  mime::MessageFacts facts;
  facts.messageId = message.messageId();
  facts.subject = message.subject();
  facts.sent = message.sent();
  // When gmtime_r or strftime fails, `date` stays empty while `sent` is still set.
  if (facts.sent) {
    const std::time_t seconds = facts.sent->utc.time_since_epoch().count();
    std::tm fields{};
    std::array<char, 32> text{};
    if (gmtime_r(&seconds, &fields) != nullptr &&
        std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S+00:00", &fields) > 0) {
      facts.date = text.data();
    }
  }
  facts.fromName = message.senderName();
  facts.fromAddress = message.senderAddress();
  // Both known: "Name <address>"; only the address: the address; no address: the name alone, which
  // may be empty.
  if (!facts.fromAddress.empty()) {
    facts.from = facts.fromName.empty() ? facts.fromAddress : facts.fromName + " <" + facts.fromAddress + ">";
  } else {
    facts.from = facts.fromName;
  }
  return facts;
}

void ExtractOutlookMessage(const std::string& path, common::Host& host, common::SessionState& state,
                           const common::StatementTrap& trap) {
  CountMessageRead(state);
  std::optional<outlook::OutlookMessage> message;
  // A message that cannot be opened is reported by the trap and nothing else happens; it has
  // already been counted as read.
  if (!trap.Run(250, [&] { message.emplace(outlook::OutlookMessage::Open(path)); })) {
    return;
  }
  AttachmentList list;
  list.facts = OutlookFacts(*message);
  // All attachments run under one trap: a failure on one ends the loop for the rest, but the items
  // already in `list` are still saved below.
  trap.Run(252, [&] {
    for (std::size_t index = 0; index < message->attachments().size(); ++index) {
      const outlook::OutlookAttachment& attachment = message->attachments()[index];
      const std::string name = OutlookAttachmentName(attachment);
      if (attachment.kind == outlook::AttachmentKind::NoData) {
        // Attached by reference: the message holds nothing to save.
        trap.Report(252, "The attachment " + name + " of " + path + " is not stored in the message; nothing was saved.",
                    path);
        continue;
      }
      // Nothing is read here: the bytes are fetched only when the item's writer runs. `message` is
      // captured by reference, which holds because SaveAttachments is called before this function
      // returns.
      const auto read = [&message, index](const std::function<void(std::string_view)>& write) {
        message->SaveAttachment(index, write);
      };
      // A TNEF attachment is not saved itself; AddTnefContents puts the files it carries in the
      // list in its place.
      if (attachment.kind == outlook::AttachmentKind::File && IsTnefAttachment(name, attachment.mimeTag)) {
        AddTnefContents(list, name, read, path, trap, 252);
        continue;
      }
      AttachmentItem item{name, [read](output::OutputFile& out) {
                            read([&out](std::string_view bytes) { out.Write(bytes); });
                            return mime::ContentEnd::Whole;
                          }};
      item.mimeType = common::LowerAscii(attachment.mimeTag);
      // Outlook marks the pictures its HTML body shows as hidden
      // attachments with a content id.
      item.isInline = attachment.hidden;
      // Only hidden attachments with a content id count as shown by the HTML body; a hidden one
      // without an id is inline but not referenced.
      item.referencedFromHtml = attachment.hidden && !attachment.contentId.empty();
      list.items.push_back(std::move(item));
    }
  });
  SaveAttachments(list, path, common::StripExtension(common::FileNameFromPath(path)), host, state, trap);
}

} // namespace

// A comma goes before each digit that has a multiple of three digits left after it, counting
// itself. For 1204 ("1204", size 4), at i = 1 there are 3 left, which gives "1,204"; 999 gets no
// comma and 0 gives "0".
std::string FormatCount(std::uint64_t count) {
  const std::string digits = std::to_string(count);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) {
      grouped += ',';
    }
    grouped += digits[i];
  }
  return grouped;
}

void ExtractMailFile(const std::string& path, common::Host& host, common::SessionState& state) {
  // Message is the default, so a file that DetectMailKind cannot read falls to the single-message
  // path, which reports it.
  mailbox::MailKind kind = mailbox::MailKind::Message;
  std::optional<common::OpenedFile> opened; // a message is read from it, not opened again
  try {
    kind = mailbox::DetectMailKind(path, opened);
  } catch (const common::Error&) {
    // Not readable: the extraction of one message reports it as it always has.
    opened.reset();
  }
  // One trap serves the whole file, so every location number below is reported under the mail
  // file's location.
  const common::StatementTrap trap(common::kMailFileLocation);
  switch (kind) {
  case mailbox::MailKind::Mbox:
    ExtractMbox(path, host, state, trap);
    return;
  case mailbox::MailKind::Emlx:
    ExtractEmlx(path, host, state, trap);
    return;
  case mailbox::MailKind::Tnef:
    ExtractTnefFile(path, host, state, trap);
    return;
  case mailbox::MailKind::NotMail:
    // A NotMail file, such as an .msf index, only joins the list of files that gave nothing.
    trap.Run(240, [&] { state.unrecognizedFilesList += "\r\n" + path; });
    return;
  case mailbox::MailKind::OutlookMsg:
    ExtractOutlookMessage(path, host, state, trap);
    return;
  case mailbox::MailKind::Message:
    // Only this path takes the file detection already opened; the others open the file again by
    // its path.
    ExtractAttachmentFromEML(path, host, state, std::move(opened));
    return;
  }
}

} // namespace pw::extract
