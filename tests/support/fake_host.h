// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/host.h"
#include "extract/extraction_run.h"

namespace pw::test {

/// A scripted Host for tests: rows and settings are plain containers, every
/// call that shows something is recorded, and dialog answers are queued in
/// advance (an unexpected dialog fails the test through `unexpected`).
class FakeHost : public common::Host {
public:
  // State the core reads and writes.
  std::vector<std::string> rows;
  std::string outputFolder;
  std::map<std::string, std::string> settings;

  // What the core showed, in order.
  std::vector<int> progressValues;
  std::vector<std::string> progressTexts;
  std::vector<common::CursorState> cursorStates;
  std::vector<std::string> messages;
  std::vector<std::string> questions;
  std::vector<std::string> openedFolders;
  int eventsRun = 0;
  int eventsRunWhileWritingOut = 0;    ///< those while the bar said kWritingOutText (as many as the flush took)
  std::vector<std::string> unexpected; ///< dialogs that had no scripted answer

  // Scripted answers, taken in order.
  std::deque<bool> yesNoAnswers;
  std::deque<std::optional<std::string>> promptAnswers;
  std::deque<std::string> folderAnswers;
  std::deque<std::vector<std::string>> fileAnswers;

  /// Runs inside every LetEventsRun, to act as the user in mid-run.
  std::function<void()> onEvents;

  int RowCount() const override { return static_cast<int>(rows.size()); }
  std::optional<std::string> RowText(int row) const override {
    if (row < 1 || row > RowCount()) {
      return std::nullopt;
    }
    return rows[static_cast<std::size_t>(row - 1)];
  }
  void AppendRow(const std::string& path) override { rows.push_back(path); }
  std::string OutputFolderText() const override { return outputFolder; }
  void SetProgressValue(int percent) override { progressValues.push_back(percent); }
  void SetProgressText(const std::string& text) override { progressTexts.push_back(text); }
  void SetCursorState(common::CursorState state) override { cursorStates.push_back(state); }
  void LetEventsRun() override {
    const bool writingOut = !progressTexts.empty() && progressTexts.back() == extract::kWritingOutText;
    ++(writingOut ? eventsRunWhileWritingOut : eventsRun);
    if (onEvents) {
      onEvents();
    }
  }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  bool AskYesNo(const std::string& question) override {
    questions.push_back(question);
    return Take(yesNoAnswers, false, "AskYesNo");
  }
  std::optional<std::string> PromptText(const std::string& message, const std::string& proposed) override {
    lastPrompt = message;
    lastProposed = proposed;
    return Take(promptAnswers, std::optional<std::string>(), "PromptText");
  }
  std::string BrowseForFolder(const std::string& title, const std::string& startFolder) override {
    lastBrowseTitle = title;
    lastBrowseStart = startFolder;
    return Take(folderAnswers, std::string(), "BrowseForFolder");
  }
  std::vector<std::string> ChooseFiles(const std::string& title, const std::string& filter) override {
    lastChooseTitle = title;
    lastChooseFilter = filter;
    return Take(fileAnswers, std::vector<std::string>(), "ChooseFiles");
  }
  void OpenFolder(const std::string& folder) override { openedFolders.push_back(folder); }
  std::string ReadSetting(const std::string& key, const std::string& fallback) const override {
    const auto it = settings.find(key);
    return it == settings.end() ? fallback : it->second;
  }
  void WriteSetting(const std::string& key, const std::string& value) override { settings[key] = value; }

  // Arguments of the last dialog of each kind.
  std::string lastPrompt, lastProposed, lastBrowseTitle, lastBrowseStart, lastChooseTitle, lastChooseFilter;

private:
  template <class T>
  T Take(std::deque<T>& answers, T fallback, const char* what) {
    if (answers.empty()) {
      unexpected.emplace_back(what);
      return fallback;
    }
    T answer = std::move(answers.front());
    answers.pop_front();
    return answer;
  }
};

} // namespace pw::test
