// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/host.h"
#include "common/path_helpers.h"
#include "extract/attachment_list.h"
#include "common/report_locations.h"

namespace pw::extract {

namespace mime {
class DecodeAhead;
class MessageObject;
} // namespace mime

/// Extracts every attachment of the message file at `path` into the output
/// folder (`host.OutputFolderText()`, read afresh for each attachment).
/// Each attachment is saved under "<folder>/<message base name>_<file
/// name>", with "<ordinal>_" after the first "_" when the message has more
/// than one attachment (ordinals from 1 in the message's order). The name is
/// made valid (BuildAttachmentFileName) and never overwrites anything: a taken name
/// becomes the next free numbered one (SetNewAttachnentName), and a file
/// appears only when complete (OutputFile).
///
/// When the message lists no attachment, its raw text is checked for
/// multipart content with inline parts (NeedsRawTextParse) for the raw-text
/// parser. `state` is the run's state, which that parser appends to.
///
/// Never throws: each failing statement (unreadable message, a save that
/// fails) becomes one error report and the procedure goes on, so one bad
/// attachment does not cost the others. A message file that cannot be
/// opened (missing, a folder, a pipe) gives its one report and nothing
/// more. A message nesting its parts deeper than the message object reads
/// (kDeepestNesting) is reported too, and the attachments above that depth
/// are still saved. An attachment the message file ends inside
/// (ContentEnd::CutOff) is saved as far as it goes and reported at the
/// statement of its save, naming message, attachment, the bytes saved and
/// where. `opened`: the file at `path` opened already (at its start), read
/// instead of opening it again.
void ExtractAttachmentFromEML(const std::string& path, common::Host& host, common::SessionState& state,
                              std::optional<common::OpenedFile> opened = std::nullopt);

/// One message to extract: a file of its own, or one message of a
/// container file.
struct MessageToExtract {
  std::string path;      ///< names the message (the file, or its container) in reports
  std::string baseName;  ///< what its output names start with
  std::string shownName; ///< stands for it in the progress text of the raw-text scan
  /// Reads it into the message object, long Base64 bodies decoded ahead
  /// into the given DecodeAhead.
  std::function<void(mime::MessageObject&, mime::DecodeAhead*)> load;
  bool ownFile = true; ///< `path` is the message itself and may be read again
  /// Attachments a mail program kept apart from the message, by part number.
  StoredAttachmentLookup storedAttachments = {};
  std::uint64_t number = 0; ///< its number inside its container, for the records; 0: a file of its own
};

/// ExtractAttachmentFromEML for any message: output names start with
/// `input.baseName` instead of the file's name without extension.
void ExtractMessage(const MessageToExtract& input, common::Host& host, common::SessionState& state);

/// True when a message's raw text shows multipart content with inline
/// parts: it holds "Multipart" and ": inline;", both ignoring case.
bool NeedsRawTextParse(std::string_view text);

} // namespace pw::extract
