// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/extract_command.h"

#include <chrono>
#include <optional>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/cli_host.h"
#include "cli/command_line_feed.h"
#include "cli/extract_arguments.h"
#include "cli/unfinished_feed.h"
#include "cli/progress.h"
#include "common/error.h"
#include "common/error_report.h"
#include "common/report_locations.h"
#include "common/statement_trap.h"
#include "extract/batch_run.h"
#include "extract/duplicate_index.h"
#include "extract/extract_options.h"
#include "extract/extraction_run.h"
#include "extract/manifest.h"
#include "extract/mime/gmime_version.h"
#include "extract/resume.h"
#include "extract/saving_rules.h"
#include "filelist/add_folder.h"
#include "filelist/drop.h"
#include "filelist/path_feed.h"

namespace pw::cli {

namespace {

constexpr const char* kExitCodesText =
    "Exit codes:\n"
    "  0  every message was read and every attachment saved\n"
    "  1  an error was reported, or a message's inline parts gave no file; the other\n"
    "     messages were still extracted\n"
    "  2  bad arguments: nothing was extracted\n";

/// Erases the progress bar line on a terminal.
constexpr const char* kClearLine = "\r\033[K";

/// Redraws the progress bar at most this often.
constexpr std::chrono::milliseconds kRedrawEvery{100};

constexpr const char* kProgramName = "parcelwick-extract";

/// The description on one line: its line breaks become blanks.
std::string OneLine(const std::string& text) {
  std::string line;
  for (const char c : text) {
    if (c == '\r' || c == '\n') {
      if (!line.empty() && line.back() != ' ') {
        line += ' ';
      }
    } else {
      line += c;
    }
  }
  while (!line.empty() && line.back() == ' ') {
    line.pop_back();
  }
  return line;
}

/// The description with `path` taken out, since the line already starts
/// with it: "Cannot open /m.eml: No such file" -> "cannot open: No such file".
std::string WithoutPath(std::string description, const std::string& path) {
  const auto at = description.find(path);
  if (at == std::string::npos) {
    return description;
  }
  const bool blankBefore = at > 0 && description[at - 1] == ' ';
  description.erase(blankBefore ? at - 1 : at, path.size() + (blankBefore ? 1 : 0));
  if (!description.empty() && description[0] >= 'A' && description[0] <= 'Z' &&
      (description.size() == 1 || description[1] < 'A' || description[1] > 'Z')) {
    description[0] = static_cast<char>(description[0] - 'A' + 'a');
  }
  return description;
}

/// "in Quillnest2021/08/31.modEML.ExtractAttachmentFromEML " and line 124
/// -> "modEML.ExtractAttachmentFromEML line 124".
std::string Where(const common::FailureReport& report) {
  std::string procedure = report.location;
  const auto dot = procedure.find('.');
  if (dot != std::string::npos) {
    procedure.erase(0, dot + 1);
  }
  while (!procedure.empty() && procedure.back() == ' ') {
    procedure.pop_back();
  }
  return procedure + " line " + std::to_string(report.line);
}

/// Marks each message file done in the manifest once its results are all
/// in and it reported no error: when the run passes on to the next file,
/// and at the end. A marker that cannot be written is reported and counted.
class MessageCompletion {
public:
  MessageCompletion(extract::Manifest* manifest, int& errors, std::ostream& err)
      : m_manifest(manifest), m_errors(errors), m_err(err) {}

  /// Whether Begin needs each message's stamp: only a manifest marks
  /// messages done.
  bool NeedsStamps() const { return m_manifest != nullptr; }

  void Begin(const std::string& path, const std::optional<extract::FileStamp>& stamp) {
    End();
    m_path = path;
    m_stamp = stamp;
    m_errorsBefore = m_errors;
  }

  void End() {
    if (m_manifest == nullptr || !m_stamp || m_errors != m_errorsBefore) {
      m_stamp.reset();
      return;
    }
    try {
      m_manifest->MarkDone(m_path, 0, *m_stamp);
    } catch (const common::Error& error) {
      ++m_errors;
      m_err << kProgramName << ": " << error.what() << "\n" << std::flush;
    }
    m_stamp.reset();
  }

private:
  extract::Manifest* m_manifest;
  int& m_errors;
  std::ostream& m_err;
  std::string m_path;
  std::optional<extract::FileStamp> m_stamp;
  int m_errorsBefore = 0;
};

/// The dry run's list on the output stream, and the manifest, if any,
/// beside it.
class ListedRecords final : public extract::AttachmentRecords {
public:
  ListedRecords(std::ostream& out, extract::Manifest* manifest) : m_out(out), m_manifest(manifest) {}

  void Add(const extract::ManifestRecord& record) override {
    m_out << FormatListLine(record);
    if (m_manifest != nullptr) {
      m_manifest->Add(record);
    }
  }
  void EndMessage() override {
    m_out << std::flush;
    if (m_manifest != nullptr) {
      m_manifest->EndMessage();
    }
  }

private:
  std::ostream& m_out;
  extract::Manifest* m_manifest;
};

/// The program's version, then that of the GMime library it runs with
/// (which may differ from the one it was built against).
std::string VersionText() {
  return std::string(kProgramName) + " " + PW_VERSION + "\nGMime " + extract::mime::GMimeVersion();
}

} // namespace

std::string FormatListLine(const extract::ManifestRecord& record) {
  const std::string size = record.size ? std::to_string(*record.size) : "?";
  std::string target = record.saved;
  if (record.status == extract::RecordStatus::Failed) {
    target = "(failed: " + record.note + ")";
  } else if (record.status == extract::RecordStatus::Skipped) {
    target = "(skipped: " + record.note + ")";
  }
  return record.message + (record.number > 0 ? "#" + std::to_string(record.number) : "") + "\t" + record.name + "\t" +
         size + "\t" + (record.mimeType.empty() ? "-" : record.mimeType) + "\t" + target + "\n";
}

std::string FormatFailureLine(const common::FailureReport& report) {
  std::string line = std::string(kProgramName) + ": ";
  std::string what = OneLine(report.description);
  if (!report.path.empty()) {
    line += report.path + ": ";
    what = WithoutPath(std::move(what), report.path);
  }
  return line + what + " [" + Where(report) + "]\n";
}

int RunExtractCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool errIsTerminal) {
  CLI::App app{
      "Extracts every attachment of saved e-mail (.eml, mbox, maildir, .emlx, .msg, winmail.dat) into one folder.",
      "parcelwick-extract"};
  app.footer(kExitCodesText);
  app.set_version_flag("-V,--version", VersionText,
                       "Print the version and that of the GMime library in use, then exit");
  ExtractArguments arguments;
  DeclareArguments(app, arguments);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e, out, err);
    return code == 0 ? kExitAllRead : kExitUsage;
  }

  std::optional<extract::SavingRules> rules;
  try {
    rules.emplace(BuildSavingRules(arguments));
  } catch (const UsageError& error) {
    err << kProgramName << ": " << error.what() << "\n";
    return kExitUsage;
  }
  const extract::ExtractOptions& options = rules->options();
  const std::string& outputFolder = arguments.outputFolder;
  if (const std::string problem = PrepareOutputFolder(outputFolder, options.createOutput); !problem.empty()) {
    err << kProgramName << ": " << problem << "\n";
    return kExitUsage;
  }
  if (const std::string problem = CheckFolderForShards(outputFolder, arguments.shard); !problem.empty()) {
    err << kProgramName << ": " << problem << "\n";
    return kExitUsage;
  }

  std::unique_ptr<filelist::PathFeed> feed;
  try {
    feed = MakeCommandLineFeed(arguments);
  } catch (const UsageError& error) {
    err << kProgramName << ": " << error.what() << "\n";
    return kExitUsage;
  }
  std::optional<extract::Manifest> manifest;
  std::optional<extract::ResumeState> resume;
  if (!options.reportPath.empty()) {
    try {
      if (arguments.resume) {
        // What the earlier run finished is passed over; its manifest grows.
        resume.emplace(extract::ResumeState::Load(options.reportPath));
        manifest.emplace(options.reportPath, extract::Manifest::Opening::Append);
        feed = std::make_unique<UnfinishedFeed>(std::move(feed), *resume);
      } else {
        manifest.emplace(options.reportPath);
      }
    } catch (const common::Error& error) {
      err << kProgramName << ": " << error.what() << "\n";
      return kExitUsage;
    }
  }
  ListedRecords listed(out, manifest ? &*manifest : nullptr);
  std::optional<extract::DuplicateIndex> duplicates;
  if (options.dedupe && !options.listOnly) {
    try {
      duplicates.emplace(outputFolder);
    } catch (const common::Error& error) {
      err << kProgramName << ": " << error.what() << "\n";
      return kExitUsage;
    }
  }

  const bool showBar = errIsTerminal && !arguments.quiet;
  bool barShown = false;
  // Whatever else goes to the terminal starts on a line without the bar.
  const auto clearBar = [&] {
    if (barShown) {
      err << kClearLine << std::flush;
      barShown = false;
    }
  };
  RunTally tally;
  std::string currentMessage; // the message being extracted, once the run reads it
  common::ScopedErrorReporter reporter([&](const common::FailureReport& report) {
    ++tally.errors;
    clearBar();
    // A failure that names no file (a bad Base64 group, say) happened in
    // the message being extracted: name that.
    common::FailureReport located = report;
    if (located.path.empty()) {
      located.path = currentMessage;
    }
    err << FormatFailureLine(located) << std::flush;
  });
  const auto started = std::chrono::steady_clock::now();
  CliHost host({}, outputFolder, out);
  common::SessionState state;
  state.rules = &*rules;
  if (options.listOnly) {
    state.records = &listed;
  } else if (manifest) {
    state.records = &*manifest;
  }
  state.duplicates = duplicates ? &*duplicates : nullptr;
  auto lastDrawn = started - kRedrawEvery;
  // A message file is done once the next one begins (or the run ends)
  // without an error of its own: the manifest then says so, for --resume.
  MessageCompletion completion(manifest && !options.listOnly ? &*manifest : nullptr, tally.errors, err);
  // The run passes on message i's results in input order: redraw the bar
  // then.
  extract::MessageObserver observer;
  observer.wantsStamps = completion.NeedsStamps();
  observer.heard = [&](std::uint64_t number, const std::string& path, const std::optional<extract::FileStamp>& stamp) {
    completion.Begin(path, stamp);
    currentMessage = path;
    const auto now = std::chrono::steady_clock::now();
    if (!showBar || now - lastDrawn < kRedrawEvery) {
      return;
    }
    tally.messagesDone = static_cast<std::size_t>(number - 1);
    tally.messagesTotal = static_cast<std::size_t>(feed->FoundSoFar());
    tally.totalKnown = feed->TotalKnown();
    tally.savedBytes = state.savedBytes;
    tally.seconds = std::chrono::duration<double>(now - started).count();
    err << FormatProgressBar(tally) << std::flush;
    barShown = true;
    lastDrawn = now;
  };
  // The bar gives way to the flush's own line.
  host.OnProgressText([&](const std::string& text) {
    if (showBar && text == extract::kWritingOutText) {
      err << kClearLine << text << std::flush;
      barShown = true;
    }
  });
  host.OnMessage(clearBar);
  host.SetQuiet(arguments.quiet);
  const unsigned jobs = arguments.jobs > 0 ? arguments.jobs : extract::UsableCores();
  extract::RunBatch(host, state, *feed, jobs, observer);
  completion.End();
  clearBar();
  if (duplicates) {
    try {
      duplicates->Save();
    } catch (const common::Error& error) {
      ++tally.errors;
      err << kProgramName << ": " << error.what() << "\n" << std::flush;
    }
  }

  // Containers hold many messages: the summary counts messages, not files.
  tally.messagesDone = static_cast<std::size_t>(state.messagesRead);
  tally.savedFiles = state.savedFiles;
  tally.savedBytes = state.savedBytes;
  tally.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (!arguments.quiet) {
    out << FormatSummary(tally) << std::flush;
  }
  // A message named in the run's summary gave nothing: that is a failure too.
  const bool allRead = tally.errors == 0 && state.unrecognizedFilesList.empty();
  return allRead ? kExitAllRead : kExitSomeFailed;
}

} // namespace pw::cli
