// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "common/host.h"
#include "common/statement_trap.h"
#include "extract/attachment_list.h"

namespace pw::extract {

/// How deep attached messages are opened for --recurse: an attached
/// message inside an attached message ... this many levels down is saved
/// whole but not opened (a message can nest others without end).
constexpr int kDeepestAttachedMessage = 8;

/// Saves every item of `list` into the output folder as
/// "<baseName>_<ordinal>_<name>" (no ordinal when there is one item), made
/// valid and never overwriting (output::OutputFile), each save a statement
/// of `trap` of its own (line 124 when numbered, 126 when not), so one that
/// fails costs no other. An item the message file ends inside is saved as
/// far as it goes and reported. Counts what was saved in `state`. `path`
/// names the message in reports.
///
/// With `state.rules`, the run's options apply: items left out by a
/// filter, names and subfolders from templates, the message's date as the
/// files' time, the attachments of attached messages (named after the
/// attached message's file) and a dry run, which publishes nothing: each
/// item is decoded into an unnamed file that is dropped, to tell its size
/// and digest. With `state.records`, each item gives one record (saved,
/// duplicate, skipped, failed with the reason, or planned), and the
/// message's records are ended after its last item. With
/// `state.duplicates`, an item whose bytes a file of the output folder
/// holds already is dropped unpublished, and its record names that file.
void SaveAttachments(const AttachmentList& list, const std::string& path, const std::string& baseName,
                     common::Host& host, common::SessionState& state, const common::StatementTrap& trap);

} // namespace pw::extract
