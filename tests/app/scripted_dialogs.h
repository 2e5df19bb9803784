#pragma once

#include <deque>
#include <functional>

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
    unexpected.push_back(QStringLiteral("AskYesNo: ") + question);
    return false;
  }
  std::optional<QString> PromptText(QWidget*, const QString&, const QString& message, const QString&) override {
    unexpected.push_back(QStringLiteral("PromptText: ") + message);
    return std::nullopt;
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
  QStringList ChooseFiles(QWidget*, const QString& title, const QString&) override {
    unexpected.push_back(QStringLiteral("ChooseFiles: ") + title);
    return {};
  }
};

} // namespace pw::test
