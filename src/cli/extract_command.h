// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ostream>
#include <string>

#include "common/error_report.h"
#include "extract/manifest.h"

namespace pw::cli {

/// Exit codes of parcelwick-extract.
enum ExitCode : int {
  kExitAllRead = 0,    ///< every message was read and every attachment saved
  kExitSomeFailed = 1, ///< an error report was made, or a message gave no file
  kExitUsage = 2,      ///< bad arguments: nothing was extracted
};

/// Runs `parcelwick-extract [-q] -o DIR [--ext EXT] [--report FILE] [--list] PATH...`: extracts every
/// attachment of each message into the existing folder DIR through the core.
/// A PATH that is a folder gives its files ending in ".EXT" (default "eml",
/// "*" for every file) and those of every folder below, walked as the
/// window's add-folder command walks them; any other PATH is one message.
/// The messages go through the same run as the window's Start button.
/// Error reports go to `err`, one line each; help, the
/// version, the run's closing message ("Done." or the summary naming the
/// messages whose inline parts gave no file, one path a line) and the tally
/// go to `out`. When `errIsTerminal`, a progress bar is redrawn on `err`
/// during the run and erased at its end. `--quiet` leaves out the bar, the
/// closing message and the tally.
/// `--report FILE` writes a manifest (extract::Manifest); a name that ends
/// in neither .csv nor .jsonl, or a file that cannot be created, is a usage
/// error. `--list` saves nothing and prints one FormatListLine per
/// attachment to `out` instead.
/// Returns an ExitCode. Never throws.
int RunExtractCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                      bool errIsTerminal = false);

/// An error report as one line in the usual form of command-line tools:
/// "parcelwick-extract: PATH: what failed [procedure line N]\n", or without
/// "PATH: " when the failure names no file.
std::string FormatFailureLine(const common::FailureReport& report);

/// One attachment of a dry run: "MESSAGE[#N]\tNAME\tSIZE\tTYPE\tTARGET\n",
/// #N its number inside a container, TARGET the name it would get (a taken
/// name numbered as saving would) or why it could not be read.
std::string FormatListLine(const extract::ManifestRecord& record);

} // namespace pw::cli
