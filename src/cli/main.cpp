#include <iostream>

#include <unistd.h>

#include "cli/extract_command.h"

int main(int argc, char** argv) {
  return pw::cli::RunExtractCommand(argc, argv, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
}
