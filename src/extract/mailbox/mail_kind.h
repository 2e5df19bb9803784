// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/path_helpers.h"

namespace pw::extract::mailbox {

/// What a mail file holds, told by its first bytes.
enum class MailKind {
  Message,    ///< one message (.eml), and anything not recognised below
  Mbox,       ///< messages behind "From " lines (mboxo, mboxrd)
  Emlx,       ///< Apple Mail: a byte-count line, the message, a property list
  OutlookMsg, ///< an OLE2 compound file, as Outlook's .msg (any OLE2 file reads so)
  Tnef,       ///< a bare TNEF stream (winmail.dat)
  NotMail,    ///< Thunderbird's index of an mbox (.msf): never read as mail
};

/// How many bytes of a file DetectMailKind reads at most.
inline constexpr std::size_t kMailKindBytes = 4096;

/// The kind told by `head`, the first bytes of a file (at most
/// kMailKindBytes are looked at): the OLE2 signature D0 CF 11 E0 A1 B1 1A E1
/// is OutlookMsg; the TNEF signature 78 9F 3E 22 is Tnef; a first line of
/// digits (blanks around them allowed) followed by a header line is Emlx; a
/// first line "From " followed by a header line is Mbox (the separator rule
/// of MboxSplitter), and so is text that does not start with a header line
/// but holds such a separator after an empty line (an mbox with text before
/// its first message, blank lines included); anything else, the empty text
/// included, is Message.
MailKind DetectMailKindOfBytes(std::string_view head);

/// The kind of the file at `path`: NotMail for a name ending ".msf" (any
/// case) without reading it, else DetectMailKindOfBytes over its first
/// kMailKindBytes. Throws common::Error naming the path when it cannot be
/// opened (see common::OpenRegularFile) or read.
MailKind DetectMailKind(const std::string& path);

/// DetectMailKind, leaving the file it opened in `opened` (at its start:
/// the first bytes are read where they lie), so that it is not opened a
/// second time to be read; `opened` stays empty for a name that tells the
/// kind alone. Throws as DetectMailKind.
MailKind DetectMailKind(const std::string& path, std::optional<common::OpenedFile>& opened);

/// A short English name of `kind` for messages and test names ("mbox", ...).
const char* MailKindName(MailKind kind);

} // namespace pw::extract::mailbox
