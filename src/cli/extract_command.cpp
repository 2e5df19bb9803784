#include "cli/extract_command.h"

#include <vector>

#include <CLI/CLI.hpp>

#include "cli/cli_host.h"
#include "common/error_report.h"
#include "common/statement_trap.h"
#include "extract/eml_extract.h"
#include "filelist/drop.h"

namespace pw::cli {

std::string FormatReportForTerminal(const std::string& title, const std::string& text) {
  std::string out = title + ": ";
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') {
        ++i;
      }
    } else {
      out += text[i];
    }
  }
  return out + '\n';
}

int RunExtractCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app{"Extracts every attachment of saved e-mail messages (.eml) into one folder.",
               "parcelwick-extract"};
  std::string outputFolder;
  std::vector<std::string> paths;
  std::string extension = "eml";
  app.add_option("-o,--output", outputFolder, "Folder the attachments are written to")
      ->required()
      ->check(CLI::ExistingDirectory);
  app.add_option("--ext", extension, "Extension of the files taken from a folder (* for every file)")
      ->capture_default_str()
      ->check([](const std::string& text) { return text.empty() ? std::string("the extension is empty") : ""; });
  app.add_option("PATH", paths,
                 "Message files, and folders whose files with the extension are taken, with every folder below")
      ->required();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e, out, err);
    return code == 0 ? kExitAllRead : kExitUsage;
  }

  int reports = 0;
  common::ScopedErrorReporter reporter([&](const std::string& title, const std::string& text) {
    ++reports;
    err << FormatReportForTerminal(title, text) << std::flush;
  });
  CliHost host({}, outputFolder, out);
  common::StatementTrap trap("in Quillnest2021/08/31.Main.AddArguments ");
  filelist::AddFilesAndFolders(host, paths, "*." + extension, trap);
  common::RunState state;
  for (int row = 1; row <= host.RowCount(); ++row) {
    extract::ExtractAttachmentFromEML(*host.RowText(row), host, state);
  }
  return reports == 0 ? kExitAllRead : kExitSomeFailed;
}

} // namespace pw::cli
