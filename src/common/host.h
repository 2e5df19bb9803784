// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pw::extract {
class SavingRules;
class AttachmentRecords;
class DuplicateIndex;
class DeferredActions;
} // namespace pw::extract

namespace pw::common {

/// Cursor states of the main window.
enum class CursorState {
  Default = 0,    ///< the arrow
  Hourglass = 11, ///< during a run, everywhere
  Hand = 99,      ///< the custom hand over the push buttons
};

/// Everything the core needs from a front end: the rows of the file list,
/// the output-folder text, the progress bar, the cursor, message boxes,
/// prompts and pickers, letting pending events run, and the settings store.
/// The window implements it over its widgets, the command-line tool over its
/// arguments and streams, tests with a scripted fake. Calls happen on the
/// thread that runs the core.
class Host {
public:
  virtual ~Host() = default;

  // --- File list (rows count from 1) ---
  /// Number of rows right now.
  virtual int RowCount() const = 0;
  /// Text of row `row` (1-based), or nothing when there is no such row.
  virtual std::optional<std::string> RowText(int row) const = 0;
  /// Appends one row holding `path` exactly as given.
  virtual void AppendRow(const std::string& path) = 0;

  // --- Output folder ---
  /// The current text of the output-folder box, read afresh at every call.
  virtual std::string OutputFolderText() const = 0;

  // --- Progress and responsiveness ---
  virtual void SetProgressValue(int percent) = 0;
  virtual void SetProgressText(const std::string& text) = 0;
  virtual void SetCursorState(CursorState state) = 0;
  /// Repaints and lets pending window events run once. Other handlers may
  /// run inside this call.
  virtual void LetEventsRun() = 0;

  // --- Messages, prompts and pickers ---
  /// A modal message with an OK button, titled with the application title.
  virtual void ShowMessage(const std::string& text) = 0;
  /// A modal Yes/No question; true for Yes.
  virtual bool AskYesNo(const std::string& question) = 0;
  /// A text prompt with OK and Cancel; nothing on Cancel.
  virtual std::optional<std::string> PromptText(const std::string& message, const std::string& proposed) = 0;
  /// The folder picker: the chosen folder, or the empty text on Cancel.
  virtual std::string BrowseForFolder(const std::string& title, const std::string& startFolder) = 0;
  /// The multi-select open dialog: the chosen paths in the dialog's order,
  /// empty on Cancel.
  virtual std::vector<std::string> ChooseFiles(const std::string& title, const std::string& filter) = 0;
  /// Opens `folder` in the desktop's file browser; where none answers,
  /// nothing happens (no error).
  virtual void OpenFolder(const std::string& folder) = 0;

  // --- Settings store (application "Brannock", section "Parcelwick") ---
  /// The stored text of `key`, or `fallback` when the key is missing.
  virtual std::string ReadSetting(const std::string& key, const std::string& fallback) const = 0;
  /// Stores `value` under `key` at once.
  virtual void WriteSetting(const std::string& key, const std::string& value) = 0;
};

/// Program-wide values of the system, owned by the front end.
struct SessionState {
  bool extractionBusy = false;       ///< a run is in progress
  std::string unrecognizedFilesList; ///< CR LF path ... of messages that gave no file
  std::string browseStartFolder;     ///< where the folder picker opens
  std::uint64_t messagesRead = 0;    ///< messages taken in hand (a container holds many), for summaries
  std::uint64_t savedFiles = 0;      ///< output files published so far, for summaries
  std::uint64_t savedBytes = 0;      ///< bytes in those files
  /// What the run does beyond the plain extraction (its options, parsed);
  /// null: nothing (the window's run). Owned by the front end.
  const extract::SavingRules* rules = nullptr;
  /// Where each attachment's record goes (the manifest, the dry run's
  /// list); null: nowhere. Owned by the front end.
  extract::AttachmentRecords* records = nullptr;
  /// The files of the output folder by their bytes, when duplicates are
  /// not written; null otherwise. Owned by the front end.
  extract::DuplicateIndex* duplicates = nullptr;
  /// Set on a worker of a parallel run: files are written but not
  /// published, and every step that must happen in input order (publishing,
  /// records, duplicate lookups, the counts of saved files) is kept here for
  /// the committer instead of done. Null: everything happens at once.
  extract::DeferredActions* deferred = nullptr;
};

} // namespace pw::common
