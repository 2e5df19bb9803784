// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCursor>
#include <QString>

#include "app/dialogs.h"
#include "common/host.h"

class QLineEdit;
class QSettings;
class QWidget;

namespace pw::app {

class CaptionProgressBar;
class ListViewRows;

/// The window's side of common::Host: rows from ListView1, the output folder
/// from Text1, progress on ProgressBar1, the cursor of the window, dialogs
/// through the Dialogs seam, settings through QSettings (group
/// "Parcelwick"); a setting that cannot be stored is reported once per start
/// of the program. Owns none of these; they must outlive it.
class QtHost : public common::Host {
public:
  /// The widgets the core reads and writes.
  struct Widgets {
    QWidget* window;
    ListViewRows* rows;
    QLineEdit* text1;
    CaptionProgressBar* progressBar;
  };

  QtHost(Widgets widgets, Dialogs& dialogs, QSettings& settings, QString appTitle);
  ~QtHost() override;
  QtHost(const QtHost&) = delete;
  QtHost& operator=(const QtHost&) = delete;

  /// The title of every message box without a title of its own.
  void SetAppTitle(const QString& title) { m_appTitle = title; }
  /// The picture of cursor state 99 (none loaded: the arrow).
  void SetHandCursor(const QCursor& hand) {
    m_hand = hand;
    m_hasHand = true;
  }
  /// The current cursor state of the window.
  common::CursorState cursorState() const { return m_cursor; }
  /// True while LetEventsRun is servicing events (a long operation is
  /// under way further up the stack).
  bool servicingEvents() const { return m_eventDepth > 0; }

  int RowCount() const override;
  std::optional<std::string> RowText(int row) const override;
  void AppendRow(const std::string& path) override;
  std::string OutputFolderText() const override;
  void SetProgressValue(int percent) override;
  void SetProgressText(const std::string& text) override;
  void SetCursorState(common::CursorState state) override;
  void LetEventsRun() override;
  void ShowMessage(const std::string& text) override;
  bool AskYesNo(const std::string& question) override;
  std::optional<std::string> PromptText(const std::string& message, const std::string& proposed) override;
  std::string BrowseForFolder(const std::string& title, const std::string& startFolder) override;
  std::vector<std::string> ChooseFiles(const std::string& title, const std::string& filter) override;
  void OpenFolder(const std::string& folder) override;
  std::string ReadSetting(const std::string& key, const std::string& fallback) const override;
  void WriteSetting(const std::string& key, const std::string& value) override;

private:
  Widgets m_widgets;
  Dialogs& m_dialogs;
  QSettings& m_settings;
  QString m_appTitle;
  QCursor m_hand;
  bool m_hasHand = false;
  common::CursorState m_cursor = common::CursorState::Default;
  int m_eventDepth = 0;
  bool m_settingsFailureReported = false;
};

} // namespace pw::app
