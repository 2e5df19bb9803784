// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt_host.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLineEdit>
#include <QSettings>
#include <QUrl>

#include "app/caption_progress_bar.h"
#include "app/list_view_rows.h"
#include "common/app_title.h"
#include "common/error.h"

namespace pw::app {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

/// Texts that are not UTF-8 (the scrambled sample list may hold any byte)
/// are stored as bytes so that every code survives the store.
bool IsUtf8(const std::string& text) {
  // Decoding replaces each invalid sequence, so only valid UTF-8 comes back unchanged; a lone 0xFF
  // byte, for example, decodes to U+FFFD and re-encodes as three bytes, and the comparison fails.
  const QByteArray bytes = QByteArray::fromStdString(text);
  return QString::fromUtf8(bytes).toUtf8() == bytes;
}

} // namespace

QtHost::QtHost(Widgets widgets, Dialogs& dialogs, QSettings& settings, QString appTitle)
    : m_widgets(widgets), m_dialogs(dialogs), m_settings(settings), m_appTitle(std::move(appTitle)) {}

// The override cursor is application-wide, so a host destroyed while showing the hourglass pops
// it; otherwise the wait cursor would outlive the host.
QtHost::~QtHost() {
  if (m_cursor == common::CursorState::Hourglass) {
    QApplication::restoreOverrideCursor();
  }
}

int QtHost::RowCount() const { return m_widgets.rows->RowCount(); }

std::optional<std::string> QtHost::RowText(int row) const {
  // Rows count from 1; row 0 or one past RowCount gives no text without asking the list.
  if (row < 1 || row > RowCount()) {
    return std::nullopt;
  }
  return m_widgets.rows->RowText(row);
}

void QtHost::AppendRow(const std::string& path) { m_widgets.rows->AppendRow(path); }

std::string QtHost::OutputFolderText() const { return m_widgets.text1->text().toStdString(); }

void QtHost::SetProgressValue(int percent) { m_widgets.progressBar->setValue(percent); }

void QtHost::SetProgressText(const std::string& text) { m_widgets.progressBar->setCaption(Q(text)); }

void QtHost::SetCursorState(common::CursorState state) {
  // Returning on an unchanged state matters because setOverrideCursor stacks: two Hourglass calls
  // would push twice, and one restore would leave the wait cursor up. With this check and the
  // restore below, at most one hourglass is ever pushed.
  if (state == m_cursor) {
    return;
  }
  // The hourglass shows over every widget of the program, dialogs included.
  if (m_cursor == common::CursorState::Hourglass) {
    QApplication::restoreOverrideCursor();
  }
  switch (state) {
  case common::CursorState::Hourglass:
    QApplication::setOverrideCursor(Qt::WaitCursor);
    break;
  case common::CursorState::Hand:
    // Without a loaded hand picture, state Hand shows the plain arrow.
    m_widgets.window->setCursor(m_hasHand ? m_hand : QCursor(Qt::ArrowCursor));
    break;
  case common::CursorState::Default:
    m_widgets.window->unsetCursor();
    break;
  }
  m_cursor = state;
}

void QtHost::LetEventsRun() {
  // A counter rather than a flag, so that nested calls keep servicingEvents() true until the
  // outermost call returns.
  ++m_eventDepth;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  --m_eventDepth;
}

void QtHost::ShowMessage(const std::string& text) {
  m_dialogs.ShowMessage(m_widgets.window, m_appTitle, Q(text), Dialogs::Icon::None);
}

bool QtHost::AskYesNo(const std::string& question) {
  return m_dialogs.AskYesNo(m_widgets.window, m_appTitle, Q(question));
}

std::optional<std::string> QtHost::PromptText(const std::string& message, const std::string& proposed) {
  const auto answer = m_dialogs.PromptText(m_widgets.window, m_appTitle, Q(message), Q(proposed));
  // A cancelled prompt gives no value, which stays distinct from an accepted empty answer.
  if (!answer) {
    return std::nullopt;
  }
  return answer->toStdString();
}

std::string QtHost::BrowseForFolder(const std::string& title, const std::string& startFolder) {
  return m_dialogs.BrowseForFolder(m_widgets.window, Q(title), Q(startFolder)).toStdString();
}

std::vector<std::string> QtHost::ChooseFiles(const std::string& title, const std::string& filter) {
  std::vector<std::string> paths;
  for (const QString& path : m_dialogs.ChooseFiles(m_widgets.window, Q(title), Q(filter))) {
    paths.push_back(path.toStdString());
  }
  return paths;
}

void QtHost::OpenFolder(const std::string& folder) {
  // A courtesy: where no file browser answers, nothing is said.
  QDesktopServices::openUrl(QUrl::fromLocalFile(Q(folder)));
}

std::string QtHost::ReadSetting(const std::string& key, const std::string& fallback) const {
  // Each key lives under the product-name group, so key "K" is stored as "<product name>/K".
  const QString path = QStringLiteral("%1/%2").arg(QString::fromUtf8(common::kProductName), Q(key));
  const QVariant value = m_settings.value(path);
  if (!value.isValid()) {
    return fallback;
  }
  // Values written as bytes by WriteSetting come back as a byte array and are returned byte for
  // byte; any other value is converted through QString to UTF-8.
  if (value.typeId() == QMetaType::QByteArray) {
    return value.toByteArray().toStdString();
  }
  return value.toString().toStdString();
}

void QtHost::WriteSetting(const std::string& key, const std::string& value) {
  const QString path = QStringLiteral("%1/%2").arg(QString::fromUtf8(common::kProductName), Q(key));
  if (IsUtf8(value)) {
    m_settings.setValue(path, Q(value));
  } else {
    // Not UTF-8: stored as raw bytes, since a QString would replace the invalid sequences.
    m_settings.setValue(path, QByteArray::fromStdString(value));
  }
  // Stored at once: the program may end without another chance.
  m_settings.sync();
  // Once a start: the output box stores every keystroke, and a report for
  // each would take the next key.
  if (m_settings.status() != QSettings::NoError && !m_settingsFailureReported) {
    // The flag is set before the throw, so each later failing write in this run stays silent.
    m_settingsFailureReported = true;
    throw common::Error("Cannot store the setting " + key + " in " + m_settings.fileName().toStdString() +
                        ". Settings changed later may not be stored either; this is reported once.");
  }
}

} // namespace pw::app
