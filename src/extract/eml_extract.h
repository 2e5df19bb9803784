#pragma once

#include <string>

#include "common/host.h"
#include "common/path_helpers.h"
#include "common/report_locations.h"

namespace pw::extract {

/// Location string of ExtractAttachmentFromEML in error reports.
using common::kExtractAttachmentLocation;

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
/// where.
void ExtractAttachmentFromEML(const std::string& path, common::Host& host, common::RunState& state);

/// True when a message's raw text shows multipart content with inline
/// parts: it holds "Multipart" and ": inline;", both ignoring case. A
/// missing or empty file shows neither.
bool NeedsRawTextParse(const common::FileContent& raw);

} // namespace pw::extract
