// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/extract_arguments.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "common/error.h"
#include "extract/attachment_filter.h"
#include "extract/manifest.h"
#include "extract/output/name_template.h"
#include "extract/output/publishing_probe.h"
#include "filelist/add_folder.h"
#include "filelist/shard.h"

namespace pw::cli {

namespace {

/// Checks the manifest's name: an extension that names a format.
std::string CheckReportName(const std::string& path) {
  // CLI11 treats an empty string from a check as success and any other text as the error it
  // prints, so a name like "run.txt", which FormatFor does not map to a format, fails parsing with
  // this message.
  return extract::Manifest::FormatFor(path) ? std::string() : "the manifest must end in .csv or .jsonl: " + path;
}

/// A repeatable option of one glob each time: a later path argument is not
/// taken for another glob.
void AddGlobOption(CLI::App& app, const std::string& name, std::vector<std::string>& globs, const std::string& help) {
  // allow_extra_args(false) makes each occurrence take exactly one value, so in "--only '*.pdf'
  // mail/" the folder stays a PATH; take_all keeps the values of every occurrence rather than only
  // the last.
  app.add_option(name, globs, help)->type_name("GLOB")->allow_extra_args(false)->take_all();
}

/// Checks that the list of paths can be read: "-" (standard input) or a
/// readable file that is not a folder.
std::string CheckPathList(const std::string& path) {
  // Standard input is accepted without a check here.
  if (path == "-") {
    return {};
  }
  // The error_code overload keeps a missing or unreachable path from throwing: is_directory is
  // then false, and access below reports the reason.
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    return "a folder, not a list of paths: " + path;
  }
  // access checks read permission and leaves the reason in errno, so a missing file reads "cannot
  // read list.txt: " followed by strerror's text.
  if (::access(path.c_str(), R_OK) != 0) {
    return "cannot read " + path + ": " + std::strerror(errno);
  }
  return {};
}

/// Checks a shard: K/N with 1 <= K <= N.
std::string CheckShard(const std::string& text) {
  // Runs during parsing, so a --shard text that ParseShard rejects is a parse error before any
  // check of the output folder.
  return filelist::ParseShard(text) ? std::string() : "not K/N with 1 <= K <= N: " + text;
}

} // namespace

// The options write into fields of `arguments` through references, and the callback captures it by
// reference, so `arguments` must outlive app.parse.
void DeclareArguments(CLI::App& app, ExtractArguments& arguments) {
  // required() makes CLI11 raise its RequiredError during parse when -o is missing.
  app.add_option("-o,--output", arguments.outputFolder, "Folder the attachments are written to")->required();
  app.add_option("--ext", arguments.extension,
                 "Extensions of the files taken from a folder, separated by commas or blanks (* for every file); "
                 "a maildir's messages are taken whatever their names")
      ->capture_default_str()
      ->check([](const std::string& text) {
        // capture_default_str shows the default "eml" in the help; a text for which
        // PatternForExtensions yields an empty pattern is rejected.
        return filelist::PatternForExtensions(text).empty() ? std::string("the extension is empty") : "";
      });
  app.add_flag("-q,--quiet", arguments.quiet,
               "No progress bar, no closing summary and no list of messages whose inline parts gave no file; "
               "errors are still reported");
  // The Option pointer is kept so that --resume can depend on it through needs().
  CLI::Option* report =
      app.add_option("--report", arguments.options.reportPath,
                     "Write a manifest, one record per attachment and a record of status done per message file read "
                     "to the end, to FILE (replaced if it exists, unless --resume): CSV for .csv, JSON Lines for "
                     ".jsonl. Example: --report run.csv")
          ->type_name("FILE")
          ->check(CheckReportName);
  app.add_flag("--dedupe", arguments.options.dedupe,
               "Do not write an attachment whose bytes a file of the output folder already holds (saved earlier in "
               "this run or before); the manifest names that file, status duplicate. Digests are kept in "
               ".parcelwick-index in the output folder. Example: --dedupe --report run.csv");
  // Kept so that --resume can exclude it.
  CLI::Option* list =
      app.add_flag("--list", arguments.options.listOnly,
                   "Dry run: print message, name, size, type and target name of each attachment, tab-separated, and "
                   "write nothing (a manifest gets status planned). Example: --list --report plan.jsonl");
  // needs(report) makes --resume without --report a parse error, and excludes(list) rejects
  // --resume together with --list, so a resumed run always has a manifest to append to.
  app.add_flag("--resume", arguments.resume,
               "Go on with a stopped run: keep the manifest of --report and add to it, and skip every message file "
               "it records as done whose size and modification time are still the same. A message that was not "
               "finished is done again from the start (with --dedupe, attachments it had saved already are not "
               "written twice). Example: --resume --report run.csv -o out mail/")
      ->needs(report)
      ->excludes(list);
  // IsMember limits the value to "now" or "message", which lets BuildSavingRules test only for
  // "message".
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
  // Stored as text and parsed only in BuildSavingRules, so a bad size there is a UsageError rather
  // than a CLI11 parse error.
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
  // CheckPathList runs while parsing, so an unreadable list or a folder fails before anything else
  // is set up.
  app.add_option("--files-from", arguments.filesFrom,
                 "Also take the paths listed in FILE (- for standard input), one per line, after the PATH arguments; "
                 "each is taken like a PATH (a folder is walked). Empty lines are skipped; nothing else is removed, "
                 "so a CR at a line's end is part of the name. Example: --files-from list.txt")
      ->type_name("FILE")
      ->check(CheckPathList);
  app.add_flag("-0,--null", arguments.nullSeparated,
               "The paths of --files-from end with a NUL character instead of a newline. Example: "
               "find mail -name '*.eml' -print0 | parcelwick-extract -0 --files-from - -o out");
  app.add_option("--shard", arguments.shard,
                 "Take only shard K of N: the paths (as given, or as the folder walk builds them) whose 64-bit FNV-1a "
                 "hash of their bytes, modulo N, is K-1. N machines given the same input with K = 1..N share the "
                 "work without overlap. Example: --shard 2/4")
      ->type_name("K/N")
      ->check(CheckShard);
  // Range applies only to a value that is given; the field's default 0 is never checked and is
  // later read as one job per usable core.
  app.add_option("-j,--jobs", arguments.jobs,
                 "Extract this many messages at a time (default: one per usable core); names, reports and the "
                 "manifest are those of -j 1 whatever the number. Example: -j 4")
      ->type_name("N")
      ->check(CLI::Range(1U, 1024U));
  // Not marked required: a run may have only --files-from, and the callback below enforces that at
  // least one of the two is given.
  app.add_option("PATH", arguments.paths,
                 "Mail files (messages, mbox, .emlx, .msg, winmail.dat), and folders whose files with the extension "
                 "are taken, with every folder below; needed unless --files-from is given");
  // The callback runs after all options are filled in, so both fields are final; throwing
  // RequiredError makes parse fail just as a missing required option would.
  app.callback([&arguments] {
    if (arguments.paths.empty() && arguments.filesFrom.empty()) {
      throw CLI::RequiredError("PATH or --files-from");
    }
  });
}

// Writes the file times and sizes into arguments.options before building SavingRules from them, so
// the caller's arguments are changed.
extract::SavingRules BuildSavingRules(ExtractArguments& arguments) {
  extract::ExtractOptions& options = arguments.options;
  // Any text other than "message" selects Now; IsMember has already limited the text to the two
  // values.
  options.fileTimes = arguments.fileTimes == "message" ? extract::FileTimes::Message : extract::FileTimes::Now;
  try {
    // An empty text means the option was not given, and the value already in the options is left
    // as it is.
    if (!arguments.minSize.empty()) {
      options.minSize = extract::ParseByteSize(arguments.minSize);
    }
    if (!arguments.maxSize.empty()) {
      options.maxSize = extract::ParseByteSize(arguments.maxSize);
    }
    // Size parsing or the construction of SavingRules may throw FilterError or TemplateError; both
    // are rethrown as UsageError with the same text.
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
  // With an error_code, status does not throw: a missing folder gives file_type::not_found, and
  // other failures give a type that is neither directory nor not_found.
  std::error_code error;
  const auto status = std::filesystem::status(folder, error);
  // status follows symbolic links, so a link to a folder is accepted as the folder.
  if (status.type() == std::filesystem::file_type::directory) {
    return {};
  }
  // Covers a regular file at that path and a status that could not be read.
  if (status.type() != std::filesystem::file_type::not_found) {
    return "--output: not a folder: " + folder;
  }
  if (!create) {
    return "--output: no such folder: " + folder + " (--create-output creates it)";
  }
  // create_directories returns false without an error when it created nothing, for example when
  // the folder appeared in the meantime; only false with an error set is a failure.
  if (!std::filesystem::create_directories(folder, error) && error) {
    return "--output: cannot create " + folder + ": " + error.message();
  }
  return {};
}

std::string CheckFolderForShards(const std::string& folder, const std::string& shard) {
  const auto parsed = filelist::ParseShard(shard);
  // No --shard, a text that does not parse, or a single shard (1/1) needs no probe: no other shard
  // writes into the folder.
  if (!parsed || parsed->count < 2) {
    return {};
  }
  try {
    // ProbePublishing may throw common::Error, which is turned into a "--shard: " problem below.
    const extract::output::PublishingSupport support = extract::output::ProbePublishing(folder);
    // Refused only on a network file system that also lacks noReplaceName; a local folder, or a
    // network one with that support, passes.
    if (support.network && !support.noReplaceName) {
      return "--shard: the network file system of " + folder +
             " can neither link files nor rename them without replacing, so shards writing into it at once "
             "could overwrite each other's files; give each shard an output folder of its own";
    }
  } catch (const common::Error& error) {
    return std::string("--shard: ") + error.what();
  }
  return {};
}

} // namespace pw::cli
