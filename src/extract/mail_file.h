// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

#include "common/host.h"

namespace pw::extract {

/// Extracts every attachment of the mail file at `path`, told by its
/// content (mailbox::DetectMailKind), into the output folder:
/// - one message (.eml, and anything not recognised): ExtractAttachmentFromEML;
/// - an mbox: each message in turn, named as if it were a file called
///   "<mbox name without extension>-<number>" (from 1, in file order); an
///   mbox of exactly one message is named like a single message file. The
///   progress text names the message ("Processing: Inbox (1,204 of 9,800)").
///   Text before the first message is reported, not read;
/// - an .emlx: the message its byte count gives (the property list after
///   it is no part of it);
/// - an Outlook .msg: its attachments, named as a message file's are; an
///   attached Outlook item is saved whole as "<its subject>.msg", a
///   winmail.dat replaced by the files it carries;
/// - a bare TNEF stream (winmail.dat): the files it carries;
/// - Thunderbird's index (.msf): no mail, listed with the files that gave
///   nothing.
/// A message that cannot be read is reported and the next one extracted.
/// Never throws.
void ExtractMailFile(const std::string& path, common::Host& host, common::SessionState& state);

/// "1,204": `count` with a comma between groups of three digits.
std::string FormatCount(std::uint64_t count);

} // namespace pw::extract
