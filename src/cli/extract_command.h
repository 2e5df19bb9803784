#pragma once

#include <ostream>
#include <string>

namespace pw::cli {

/// Exit codes of parcelwick-extract.
enum ExitCode : int {
  kExitAllRead = 0,    ///< every message was read and every attachment saved
  kExitSomeFailed = 1, ///< at least one error report was made
  kExitUsage = 2,      ///< bad arguments: nothing was extracted
};

/// Runs `parcelwick-extract -o DIR [--ext EXT] PATH...`: extracts every
/// attachment of each message into the existing folder DIR through the core.
/// A PATH that is a folder gives its files ending in ".EXT" (default "eml",
/// "*" for every file) and those of every folder below, walked as the
/// window's add-folder command walks them; any other PATH is one message. Error reports
/// go to `err` in the report format (one line break per report line), help
/// to `out`. Returns an ExitCode. Never throws.
int RunExtractCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

/// An error report as printed on a terminal: the title, then the report
/// text with its CR LF and CR line ends made plain line breaks.
std::string FormatReportForTerminal(const std::string& title, const std::string& text);

} // namespace pw::cli
