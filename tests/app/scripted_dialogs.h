// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>
#include <functional>
#include <optional>

#include "app/dialogs.h"

namespace pw::test {

/// Dialogs for window tests: every message is recorded, answers are queued
/// in advance, and a dialog without a scripted answer is recorded in
/// `unexpected` and answered with Cancel. Nothing modal is ever shown.
class ScriptedDialogs : public app::Dialogs {
public:
  struct Message {
    QString title;
    QString text;
    Icon icon;
  };

  std::vector<Message> messages;
  std::vector<QString> unexpected;
  std::deque<QString> folderAnswers;
  std::deque<bool> yesNoAnswers;
  std::deque<std::optional<QString>> promptAnswers;
  std::deque<QStringList> fileAnswers;
  QString lastQuestion, lastPrompt, lastProposed, lastChooseTitle, lastChooseFilter;
  QString lastBrowseTitle, lastBrowseStart;
  /// Runs inside every message box, as the user acting while it is open.
  std::function<void(const Message&)> onMessage;

  void ShowMessage(QWidget*, const QString& title, const QString& text, Icon icon) override {
    messages.push_back({title, text, icon});
    if (onMessage) {
      onMessage(messages.back());
    }
  }
  bool AskYesNo(QWidget*, const QString&, const QString& question) override {
    lastQuestion = question;
    return Take(yesNoAnswers, QStringLiteral("AskYesNo: ") + question).value_or(false);
  }
  std::optional<QString> PromptText(QWidget*, const QString&, const QString& message,
                                    const QString& proposed) override {
    lastPrompt = message;
    lastProposed = proposed;
    return Take(promptAnswers, QStringLiteral("PromptText: ") + message).value_or(std::nullopt);
  }
  QString BrowseForFolder(QWidget*, const QString& title, const QString& start) override {
    lastBrowseTitle = title;
    lastBrowseStart = start;
    if (folderAnswers.empty()) {
      unexpected.push_back(QStringLiteral("BrowseForFolder"));
      return QString();
    }
    QString answer = folderAnswers.front();
    folderAnswers.pop_front();
    return answer;
  }
  QStringList ChooseFiles(QWidget*, const QString& title, const QString& filter) override {
    lastChooseTitle = title;
    lastChooseFilter = filter;
    return Take(fileAnswers, QStringLiteral("ChooseFiles: ") + title).value_or(QStringList());
  }

private:
  /// The next scripted answer; none (Cancel) and a record in `unexpected`
  /// when nothing was scripted.
  template <class T>
  std::optional<T> Take(std::deque<T>& answers, const QString& dialog) {
    if (answers.empty()) {
      unexpected.push_back(dialog);
      return std::nullopt;
    }
    T answer = std::move(answers.front());
    answers.pop_front();
    return answer;
  }
};

} // namespace pw::test
