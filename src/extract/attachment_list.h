// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/host.h"
#include "common/statement_trap.h"
#include "extract/mime/message_object.h"

namespace pw::extract {

namespace output {
class OutputFile;
} // namespace output

/// One file to save from a message, whatever the message's format: its
/// name as the message gives it, and how its bytes are written.
struct AttachmentItem {
  std::string name;
  std::function<mime::ContentEnd(output::OutputFile&)> save;
  std::string mimeType = {};       ///< "type/subtype" in lower case; empty when not known
  bool isInline = false;           ///< its disposition is "inline"
  bool referencedFromHtml = false; ///< an HTML body of its message shows it (a "cid:" URL)
  /// For an attached message: passes its whole text to the given writer,
  /// piece by piece, to open it. Empty for every other item.
  std::function<void(const std::function<void(std::string_view)>&)> readMessage = {};
};

/// The attachments of one message in the order they are saved. Bytes that
/// several items borrow (a winmail.dat read into a temporary file) are kept
/// alive by `keep`.
struct AttachmentList {
  std::vector<AttachmentItem> items;
  std::vector<std::shared_ptr<const void>> keep;
  mime::MessageFacts facts = {}; ///< of the message they come from, when records or rules need them
  std::uint64_t number = 0;      ///< the message's number inside its container; 0: a file of its own
};

/// An item whose bytes are `bytes`, a view of memory that must outlive the
/// list (kept by its `keep`, or mapped by the caller).
AttachmentItem ViewItem(std::string name, std::string_view bytes);

/// True for a TNEF attachment (winmail.dat): its media type is
/// application/ms-tnef or application/vnd.ms-tnef, or its name is
/// "winmail.dat" in any case.
bool IsTnefAttachment(const std::string& name, const std::string& contentType);

/// Adds the files a TNEF attachment carries to `list`, in their order; the
/// attachment itself under its own name when it carries none (it may hold
/// the message's only body), or, with a report at `line` of `trap` saying
/// why, when the stream cannot be read as TNEF. `read` writes the
/// attachment's bytes; they go to a temporary file, so memory does not grow
/// with them. `path` names the message in reports.
void AddTnefContents(AttachmentList& list, const std::string& name,
                     const std::function<void(const std::function<void(std::string_view)>&)>& read,
                     const std::string& path, const common::StatementTrap& trap, int line);

/// Where a mail program kept an attachment apart from its message: the
/// file for a MIME part number, or nothing when it kept it in the message.
using StoredAttachmentLookup = std::function<std::optional<std::string>(const std::string& partNumber)>;

/// The attachments of a parsed message: each attachment of `message`, a
/// TNEF one replaced by the files it carries, and one that `stored` finds
/// apart from the message (Apple Mail's partial messages) taken from there.
/// With `findHtmlReferences`, each item tells whether an HTML body shows it
/// (which costs a reading of the HTML parts).
AttachmentList ListMessageAttachments(const mime::MessageObject& message, const std::string& path,
                                      const common::StatementTrap& trap, int line,
                                      const StoredAttachmentLookup& stored = {}, bool findHtmlReferences = false);

} // namespace pw::extract
