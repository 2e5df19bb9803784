// SPDX-License-Identifier: GPL-3.0-or-later
#include "extract/extraction_run.h"

#include <cmath>

#include "common/error.h"
#include "common/error_report.h"
#include "common/path_helpers.h"
#include "common/report_locations.h"
#include "common/statement_trap.h"
#include "extract/beside_events.h"
#include "extract/busy_scope.h"
#include "extract/mail_file.h"
#include "extract/output/output_file.h"

namespace pw::extract {

namespace {

/// The text without leading and trailing blanks; line breaks stay.
std::string TrimBlanks(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

/// Hands rows `i` to `last` to the extraction, one after the other; `i` and
/// `path` say how far it came. An OutputFolderFailure passes to the caller.
void ExtractRows(common::Host& host, common::SessionState& state, const common::StatementTrap& trap, int& i, int last,
                 std::string& path) {
  for (; i <= last; ++i) {
    trap.Run(112, [&] { host.LetEventsRun(); });
    trap.Run(114, [&] { host.SetCursorState(common::CursorState::Hourglass); });
    trap.Run(116, [&] {
      const int now = host.RowCount();
      if (now == 0) {
        // The list emptied under the run (a handler removed its rows): the
        // percentage has nothing to divide by, and the report says so.
        throw common::Error("Division by zero");
      }
      host.SetProgressValue(static_cast<int>(std::lround(static_cast<double>(i) / now * 100.0)));
    });
    // A row that is gone leaves the previous path in place.
    trap.Run(118, [&] {
      const auto text = host.RowText(i);
      if (!text) {
        throw common::Error("The list has no row " + std::to_string(i) + ".");
      }
      path = *text;
    });
    trap.Run(120, [&] { host.SetProgressText("Processing: " + common::FileNameFromPath(path)); });
    trap.Run(122, [&] { host.LetEventsRun(); });
    trap.Run(124, [&] { ExtractMailFile(path, host, state); });
    trap.Run(126, [&] { host.SetCursorState(common::CursorState::Hourglass); });
  }
}

/// Checks that there are rows and an output folder, extracts every row,
/// resets the bar, flushes the output folder and shows the summary; the
/// caller owns the busy flag.
void RunAdmitted(common::Host& host, common::SessionState& state) {
  common::StatementTrap trap(common::kExtractionRunLocation);

  int rows = 0;
  trap.Run(100, [&] { rows = host.RowCount(); });
  if (rows <= 0) {
    trap.Run(102, [&] { host.ShowMessage(kNoFilesMessage); });
    return;
  }
  bool isFolder = false;
  trap.Run(104, [&] { isFolder = common::IsFolderPath(host.OutputFolderText()); });
  if (!isFolder) {
    trap.Run(106, [&] { host.ShowMessage(kNoFolderMessage); });
    return;
  }

  trap.Run(108, [&] { state.unrecognizedFilesList.clear(); });
  int last = 0;
  trap.Run(110, [&] { last = host.RowCount(); });
  std::string path;
  int i = 1;
  bool stopped = false;
  try {
    ExtractRows(host, state, trap, i, last, path);
  } catch (const common::OutputFolderFailure& failure) {
    // Every later attachment would fail the same way: one report, no "Done.".
    trap.Report(124, BuildFolderFailureText(failure.what(), path, last - i + 1, last), failure.path());
    stopped = true;
  }
  FinishRun(host, state, trap, stopped);
}

} // namespace

std::string BuildFolderFailureText(const std::string& failure, const std::string& message, int notProcessed,
                                   int messages) {
  return failure + ".\r\nThe run stopped at " + message + ": " + std::to_string(notProcessed) + " of " +
         std::to_string(messages) + (messages == 1 ? " message was" : " messages were") +
         " not processed (that one included).";
}

void FinishRun(common::Host& host, common::SessionState& state, const common::StatementTrap& trap, bool stopped) {
  // "Done." means on the disk: one flush of the output file system (also
  // for what a stopped run saved). On a stick that takes seconds: the bar
  // says so, and the window keeps answering.
  trap.Run(127, [&] { host.SetProgressText(kWritingOutText); });
  trap.Run(133,
           [&] { RunBesideEvents(host, [folder = host.OutputFolderText()] { output::FlushOutputFolder(folder); }); });
  trap.Run(128, [&] { host.SetCursorState(common::CursorState::Default); });
  trap.Run(130, [&] { host.SetProgressValue(0); });
  trap.Run(132, [&] { host.SetProgressText(kIdleProgressText); });
  if (stopped) {
    return;
  }
  if (!TrimBlanks(state.unrecognizedFilesList).empty()) {
    trap.Run(134, [&] { state.unrecognizedFilesList = BuildUnrecognizedSummary(state.unrecognizedFilesList); });
    trap.Run(136, [&] { host.ShowMessage(state.unrecognizedFilesList); });
  } else {
    trap.Run(138, [&] { host.ShowMessage(kRunDoneMessage); });
  }
}

std::string BuildUnrecognizedSummary(const std::string& unrecognizedFilesList) {
  std::string text = "Error 84-9";
  text += "\r\n\r\n";
  text += "Please email ";
  text += common::kSupportAddress;
  text += " a screenshot of this message.";
  text += "\r\n\r";
  text += "EML file/s:";
  text += "\r\n";
  text += unrecognizedFilesList;
  text += "\r\n\r\n";
  text += "have unknown type of attachments inside instead of normal attachments.";
  return text;
}

void RunExtraction(common::Host& host, common::SessionState& state) {
  if (state.extractionBusy) {
    return;
  }
  BusyScope busy(state.extractionBusy);
  RunAdmitted(host, state);
}

} // namespace pw::extract
