// SPDX-License-Identifier: GPL-3.0-or-later
#include <iostream>

#include <unistd.h>

#include "cli/extract_command.h"
#include "extract/output/temporary_files.h"

int main(int argc, char** argv) {
  // Ctrl-C, a closed terminal or a SIGTERM leave no hidden temporary file.
  pw::extract::output::RemoveTemporaryFilesOnSignals();
  return pw::cli::RunExtractCommand(argc, argv, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
}
