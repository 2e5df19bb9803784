#include "cli/extract_arguments.h"

#include <filesystem>

#include "extract/attachment_filter.h"
#include "extract/manifest.h"
#include "extract/output/name_template.h"
#include "filelist/add_folder.h"

namespace pw::cli {

namespace {

/// Checks the manifest's name: an extension that names a format.
std::string CheckReportName(const std::string& path) {
  return extract::Manifest::FormatFor(path) ? std::string() : "the manifest must end in .csv or .jsonl: " + path;
}

/// A repeatable option of one glob each time: a later path argument is not
/// taken for another glob.
void AddGlobOption(CLI::App& app, const std::string& name, std::vector<std::string>& globs, const std::string& help) {
  app.add_option(name, globs, help)->type_name("GLOB")->allow_extra_args(false)->take_all();
}

} // namespace

void DeclareArguments(CLI::App& app, ExtractArguments& arguments) {
  app.add_option("-o,--output", arguments.outputFolder, "Folder the attachments are written to")->required();
  app.add_option("--ext", arguments.extension,
                 "Extensions of the files taken from a folder, separated by commas or blanks (* for every file); "
                 "a maildir's messages are taken whatever their names")
      ->capture_default_str()
      ->check([](const std::string& text) {
        return filelist::PatternForExtensions(text).empty() ? std::string("the extension is empty") : "";
      });
  app.add_flag("-q,--quiet", arguments.quiet,
               "No progress bar, no closing summary and no list of messages whose inline parts gave no file; "
               "errors are still reported");
  app.add_option("--report", arguments.options.reportPath,
                 "Write a manifest, one record per attachment, to FILE (replaced if it exists): CSV for .csv, "
                 "JSON Lines for .jsonl. Example: --report run.csv")
      ->type_name("FILE")
      ->check(CheckReportName);
  app.add_flag("--dedupe", arguments.options.dedupe,
               "Do not write an attachment whose bytes a file of the output folder already holds (saved earlier in "
               "this run or before); the manifest names that file, status duplicate. Digests are kept in "
               ".parcelwick-index in the output folder. Example: --dedupe --report run.csv");
  app.add_flag("--list", arguments.options.listOnly,
               "Dry run: print message, name, size, type and target name of each attachment, tab-separated, and "
               "write nothing (a manifest gets status planned). Example: --list --report plan.jsonl");
  app.add_option("--file-times", arguments.fileTimes,
                 "Modification time of the saved files: now (when written) or message (the message's Date; a "
                 "message without a readable Date leaves the time of writing, and the manifest says so). "
                 "Example: --file-times message")
      ->capture_default_str()
      ->check(CLI::IsMember({"now", "message"}));
  app.add_flag("--skip-inline", arguments.options.skipInline,
               "Leave out inline images: parts an HTML body shows through a cid: URL, and image parts with the "
               "disposition inline (signature logos, tracking pixels). Other inline parts are kept. Example: "
               "--skip-inline --only '*.pdf'");
  AddGlobOption(app, "--only", arguments.options.only,
                "Save only attachments whose decoded name matches GLOB (* and ?, ignoring case); repeatable. "
                "Example: --only '*.pdf' --only '*.docx'");
  AddGlobOption(app, "--exclude", arguments.options.exclude,
                "Leave out attachments whose decoded name matches GLOB; repeatable. Example: --exclude 'image0*'");
  app.add_option("--min-size", arguments.minSize,
                 "Leave out attachments smaller than SIZE bytes (suffix K, M or G for 1024-based units). "
                 "Example: --min-size 10K")
      ->type_name("SIZE");
  app.add_option("--max-size", arguments.maxSize,
                 "Leave out attachments larger than SIZE bytes. Example: --max-size 20M")
      ->type_name("SIZE");
  app.add_option("--name", arguments.options.nameTemplate,
                 "Name the saved files by TEMPLATE, from the tokens {message} (the message's file name without "
                 "extension), {n} (the ordinal; empty when the message has one attachment), {name}, {stem}, "
                 "{ext}, {date:FORMAT} (strftime, the sender's local time), {from}, {from_name} and {subject}; "
                 "{{ and }} stand for braces. The default, {message}_{n}_{name}, gives today's names. Example: "
                 "--name '{date:%Y-%m-%d}_{from}_{name}'")
      ->type_name("TEMPLATE");
  app.add_option("--into", arguments.options.intoTemplate,
                 "Put the saved files into subfolders of the output folder made from the same tokens, a / "
                 "between levels; created as needed, never outside the output folder. Example: "
                 "--into '{date:%Y}/{date:%m}'")
      ->type_name("TEMPLATE");
  app.add_flag("--recurse", arguments.options.recurse,
               "Also extract the attachments of attached messages (at any depth up to 8), named after the "
               "attached message's saved file; the attached message is still saved whole. Example: --recurse");
  app.add_flag("--create-output", arguments.options.createOutput,
               "Create the output folder, with its parents, when it does not exist. Example: "
               "--create-output -o ~/attachments/2024");
  app.add_option("-j,--jobs", arguments.jobs,
                 "Extract this many messages at a time (default: one per usable core); names, reports and the "
                 "manifest are those of -j 1 whatever the number. Example: -j 4")
      ->type_name("N")
      ->check(CLI::Range(1U, 1024U));
  app.add_option("PATH", arguments.paths,
                 "Mail files (messages, mbox, .emlx, .msg, winmail.dat), and folders whose files with the extension "
                 "are taken, with every folder below")
      ->required();
}

extract::SavingRules BuildSavingRules(ExtractArguments& arguments) {
  extract::ExtractOptions& options = arguments.options;
  options.fileTimes = arguments.fileTimes == "message" ? extract::FileTimes::Message : extract::FileTimes::Now;
  try {
    if (!arguments.minSize.empty()) {
      options.minSize = extract::ParseByteSize(arguments.minSize);
    }
    if (!arguments.maxSize.empty()) {
      options.maxSize = extract::ParseByteSize(arguments.maxSize);
    }
    return extract::SavingRules(options);
  } catch (const extract::FilterError& error) {
    throw UsageError(error.what());
  } catch (const extract::output::TemplateError& error) {
    throw UsageError(error.what());
  }
}

/// Checks the output folder, creating it (and its parents) with `create`
/// when it is missing. Returns the problem, or nothing when it is usable.
std::string PrepareOutputFolder(const std::string& folder, bool create) {
  std::error_code error;
  const auto status = std::filesystem::status(folder, error);
  if (status.type() == std::filesystem::file_type::directory) {
    return {};
  }
  if (status.type() != std::filesystem::file_type::not_found) {
    return "--output: not a folder: " + folder;
  }
  if (!create) {
    return "--output: no such folder: " + folder + " (--create-output creates it)";
  }
  if (!std::filesystem::create_directories(folder, error) && error) {
    return "--output: cannot create " + folder + ": " + error.message();
  }
  return {};
}

} // namespace pw::cli
