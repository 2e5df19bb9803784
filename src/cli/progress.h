// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pw::cli {

/// How far a run has come, for the progress bar and the closing summary.
struct RunTally {
  std::size_t messagesDone = 0;  ///< messages handed to the core so far
  std::size_t messagesTotal = 0; ///< messages the run was given (found so far)
  bool totalKnown = true;        ///< messagesTotal is final (the folder walk is over)
  std::uint64_t savedFiles = 0;  ///< attachments written
  std::uint64_t savedBytes = 0;  ///< bytes in those attachments
  int errors = 0;                ///< error reports made
  double seconds = 0;            ///< wall time since the run began
};

/// One redraw of the progress bar on a terminal: a carriage return, a bar
/// `barWidth` cells wide, messages done of the total, and the throughput in
/// messages and written MiB per second; "+ (still counting)" after the
/// total while the folder walk has not counted everything, and the time
/// left once it has. No line break: the next redraw
/// overwrites it.
std::string FormatProgressBar(const RunTally& tally, int barWidth = 30);

/// The closing summary, one line with its line break: messages read,
/// attachments saved and their size, the time taken and the error count.
std::string FormatSummary(const RunTally& tally);

} // namespace pw::cli
