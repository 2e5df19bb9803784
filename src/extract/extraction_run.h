// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "common/host.h"
#include "common/statement_trap.h"

namespace pw::extract {

/// The closing message of a run whose messages all gave their files.
inline constexpr const char* kRunDoneMessage = "Done.";
inline constexpr const char* kNoFilesMessage = "No files added.";
inline constexpr const char* kNoFolderMessage = "Folder does not exist. Please select another folder.";
/// The bar's text between runs.
inline constexpr const char* kIdleProgressText = "Progress Bar";
/// The bar's text while the saved files are written out to the disk.
inline constexpr const char* kWritingOutText = "Writing the saved files to the disk";

/// The summary that names the messages whose inline parts gave no file:
/// "Error 84-9", the request to e-mail a screenshot, "EML file/s:", then
/// `unrecognizedFilesList` (CR LF before each path) and the closing
/// sentence, joined character for character as the user has always seen it.
std::string BuildUnrecognizedSummary(const std::string& unrecognizedFilesList);

/// The report of a run stopped because its output folder failed: the
/// failure, then which message the run stopped at and how many of the run's
/// `messages` were not processed.
std::string BuildFolderFailureText(const std::string& failure, const std::string& message, int notProcessed,
                                   int messages);

/// The close of a run, for the window's and the command line's alike: the
/// output folder flushed (also for what a stopped run saved) under the
/// bar's text kWritingOutText, the host's events running meanwhile; the
/// arrow cursor, the bar back at 0 and "Progress Bar", then, unless
/// `stopped`, the summary of the messages that gave no file or "Done.".
/// Each step is a statement of `trap`.
void FinishRun(common::Host& host, common::SessionState& state, const common::StatementTrap& trap, bool stopped);

/// The extraction run ("Start Extracting Attachments"), for the window and
/// the command-line tool alike. Returns at once while a run is in progress
/// (`state.extractionBusy`), so a second click is absorbed. Otherwise it
/// checks that the list has rows ("No files added.") and that the output
/// folder exists ("Folder does not exist. Please select another folder."),
/// then hands every row from 1 to N (N read once at the start) to
/// ExtractAttachmentFromEML, showing the hourglass, the progress (i / n) x
/// 100 with the current row count n and "Processing: " with the file name,
/// and letting pending events run twice per message. Afterwards the bar is
/// back at 0 and "Progress Bar", the cursor is the arrow, and exactly one
/// closing message is shown: the summary (also left in
/// `state.unrecognizedFilesList`) when a message gave no file, "Done."
/// otherwise. Never throws: a failing statement is reported with the run's
/// location and the run goes on; `state.extractionBusy` is false again on
/// every path. The one exception: when the output folder itself can no
/// longer be written (gone, read-only, permission taken away), the run stops
/// with a single report (BuildFolderFailureText) and no closing message. A
/// full disk does not stop it: a later, smaller file may still fit.
void RunExtraction(common::Host& host, common::SessionState& state);

} // namespace pw::extract
