// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "common/error_report.h"
#include "common/host.h"
#include "filelist/list_editing.h"

class QDragMoveEvent;
class QDropEvent;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSettings;
class QTreeWidget;

namespace pw::app {

class CaptionProgressBar;
class Dialogs;
class ListViewRows;
class QtHost;

/// The main window: its fixed layout, the start-up sequence and the table
/// of handlers. Handlers only route events to the core; every rule lives in
/// src/common, src/extract and src/filelist.
class Form1 : public QWidget {
public:
  /// Builds and loads the window. `dialogs` shows every message box, prompt
  /// and picker; `settings` is the per-user store; `programFolder` is the
  /// data folder (common::DataFolder): skin, cursors, icon, Samples. All
  /// three must outlive the window. Failures while loading are reported through the
  /// error report and the load goes on.
  Form1(Dialogs& dialogs, QSettings& settings, QString programFolder, QWidget* parent = nullptr);
  ~Form1() override;

  /// The current cursor state of the window (0, 11 or 99).
  common::CursorState cursorState() const;

  /// Adds local files and folders to the list exactly as dropping them on
  /// it does (the paths named on the command line come this way).
  void AddDroppedPaths(const std::vector<std::string>& paths);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void CreateControls();
  void ConnectHandlers();
  void Form_Load();
  /// Derives the application title from the product's full name.
  void SetAppTitle();

  // Handler table: one method per event, each routing to the core.
  void PushButton1_Click();
  void PushButton2_Click();
  void PushButton3_Click();
  void PushButton4_Click();
  void PushButton5_Click();
  void PushButton6_Click();
  void Text1_Change(const QString& text);
  void ListView1_DblClick();
  void ListView1_KeyDown(int keyCode);
  void ListView1_MouseDown();
  void ListView1_ItemClick();
  void ListView1_MouseMove(QPoint position);
  void ListView1_MouseUp();
  void ListView1_OLEDragOver(QDragMoveEvent& event);
  void ListView1_OLEDragDrop(QDropEvent& event);
  void Form_MouseMove();
  void PushButton_MouseMove();

  Dialogs& m_dialogs;
  QSettings& m_settings;
  QString m_programFolder;

  QTreeWidget* m_listView1 = nullptr;
  CaptionProgressBar* m_progressBar1 = nullptr;
  QPushButton* m_pushButton1 = nullptr;
  QPushButton* m_pushButton2 = nullptr;
  QPushButton* m_pushButton3 = nullptr;
  QPushButton* m_pushButton4 = nullptr;
  QPushButton* m_pushButton5 = nullptr;
  QPushButton* m_pushButton6 = nullptr;
  QGroupBox* m_frame2 = nullptr;
  QLineEdit* m_text1 = nullptr;

  std::unique_ptr<ListViewRows> m_rows;
  std::unique_ptr<QtHost> m_host;
  common::SessionState m_state;
  filelist::RowDrag m_drag;
  common::ScopedErrorReporter m_reporter;
};

} // namespace pw::app
