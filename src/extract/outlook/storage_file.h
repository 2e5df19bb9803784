// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Writing one storage of a compound file as a compound file of its own
// (an attached Outlook item saved as a standalone .msg). Private to
// src/extract/outlook.

#include <string>

#include <gsf/gsf.h>

#include "extract/outlook/outlook_message.h"

namespace pw::extract::outlook {

/// What turns a storage into a standalone file beside copying it.
struct StandaloneFixes {
  /// The storage is an embedded message: its top-level property stream
  /// gets the 32-byte header of a message file instead of the 24-byte one
  /// of an embedded message.
  bool widenPropertyHeader = false;
  /// Copied in as `__nameid_version1.0` when the storage has none of its
  /// own (an embedded message shares the named-property mapping of the
  /// file it sits in); null for none.
  GsfInfile* namedProperties = nullptr;
};

/// Writes `storage` and everything below it as a complete compound file
/// through `write`, in pieces of at most OutlookMessage::kMaxPiece bytes.
/// The file is built in an unnamed temporary file in the temporary folder
/// (libgsf needs to seek while writing), so memory stays bounded.
/// `byteBudget` bounds the stream bytes copied and `entryBudget` the
/// entries: a damaged directory that shares one subtree from many places
/// fails instead of growing without end. Throws common::Error about `where`
/// on a read failure, a tree deeper than 64 levels, a budget exceeded or a
/// temporary file that cannot be written.
void WriteStorageAsFile(GsfInfile* storage, const StandaloneFixes& fixes, std::uint64_t byteBudget,
                        std::uint64_t entryBudget, const ByteSink& write, const std::string& where);

} // namespace pw::extract::outlook
