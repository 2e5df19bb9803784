#include "app/qt_dialogs.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QSpacerItem>
#include <QWindow>

namespace pw::app {

namespace {

/// Room for a title bar's icon and buttons beside the title, as the common
/// window managers draw them.
constexpr int kTitleBarRoom = 160;

/// A message box sizes itself from its layout, so the width goes in as an
/// empty item of the layout, under everything else.
void KeepTitleVisible(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) {
    return;
  }
  const int width = MessageBoxMinimumWidth(box.windowTitle(), box.font());
  // The layout owns its items.
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                grid->columnCount());
}

bool IsUserInput(QEvent::Type type) {
  switch (type) {
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonRelease:
  case QEvent::MouseButtonDblClick:
  case QEvent::MouseMove:
  case QEvent::NonClientAreaMouseButtonPress:
  case QEvent::NonClientAreaMouseButtonRelease:
  case QEvent::NonClientAreaMouseButtonDblClick:
  case QEvent::Wheel:
  case QEvent::KeyPress:
  case QEvent::KeyRelease:
  case QEvent::ShortcutOverride:
  case QEvent::Shortcut:
  case QEvent::InputMethod:
  case QEvent::ContextMenu:
  case QEvent::TouchBegin:
  case QEvent::TouchUpdate:
  case QEvent::TouchEnd:
  case QEvent::TouchCancel:
  case QEvent::TabletPress:
  case QEvent::TabletMove:
  case QEvent::TabletRelease:
  case QEvent::DragEnter:
  case QEvent::DragMove:
  case QEvent::DragLeave:
  case QEvent::Drop:
    return true;
  default:
    return false;
  }
}

/// While it lives, user input reaches `dialog` (and its pop-up menus) only,
/// as with a modal dialog; but no other window is blocked, and a blocked
/// window would never hear of a close request.
class InputOnlyFor : public QObject {
public:
  explicit InputOnlyFor(QWidget& dialog) : m_dialog(dialog) { QCoreApplication::instance()->installEventFilter(this); }
  ~InputOnlyFor() override { QCoreApplication::instance()->removeEventFilter(this); }
  InputOnlyFor(const InputOnlyFor&) = delete;
  InputOnlyFor& operator=(const InputOnlyFor&) = delete;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::WindowActivate && !Reaches(*watched)) {
      // The keys belong to the dialog: hand the focus back to it.
      QMetaObject::invokeMethod(&m_dialog, &QWidget::activateWindow, Qt::QueuedConnection);
      return false;
    }
    return IsUserInput(event->type()) && !Reaches(*watched);
  }

private:
  bool Reaches(QObject& receiver) const {
    if (receiver.isWidgetType()) {
      const QWidget* window = static_cast<QWidget&>(receiver).window();
      return window == &m_dialog || window->windowType() == Qt::Popup;
    }
    if (receiver.isWindowType()) {
      const auto& window = static_cast<QWindow&>(receiver);
      return &window == m_dialog.windowHandle() || window.type() == Qt::Popup;
    }
    return true;
  }

  QWidget& m_dialog;
};

/// Shows `box` and returns once it is answered; meanwhile input reaches the
/// box alone, but the other windows stay open to close requests.
void ExecLettingWindowsClose(QMessageBox& box) {
  box.setWindowModality(Qt::NonModal);
  const InputOnlyFor onlyTheBox(box);
  QEventLoop loop;
  QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
  box.show();
  // What the system does for a modal window by itself: the keys go to it.
  box.activateWindow();
  loop.exec(QEventLoop::DialogExec);
}

} // namespace

QString DisplayLineBreaks(const QString& text) {
  QString out = text;
  out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return out;
}

QStringList NameFilters(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString description = parts[i].trimmed();
    const QString pattern = parts[i + 1].trimmed().replace(QLatin1Char(';'), QLatin1Char(' '));
    const QString shown = QLatin1Char('(') + pattern + QLatin1Char(')');
    // A description that already shows its pattern keeps it once.
    filters << (description.endsWith(shown) ? description : description + QLatin1Char(' ') + shown);
  }
  return filters;
}

int MessageBoxMinimumWidth(const QString& title, const QFont& font) {
  QFont bold = font;
  bold.setBold(true);
  return std::max(kNarrowestMessageBox, QFontMetrics(bold).horizontalAdvance(title) + kTitleBarRoom);
}

QString WithoutTrailingSeparator(const QString& folder) {
  QString out = QDir::toNativeSeparators(folder);
  while (out.size() > 1 && out.endsWith(QDir::separator())) {
    out.chop(1);
  }
  return out;
}

void QtDialogs::ShowMessage(QWidget* owner, const QString& title, const QString& text, Icon icon) {
  QMessageBox box(icon == Icon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon, title,
                  DisplayLineBreaks(text), QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);
  KeepTitleVisible(box);
  ExecLettingWindowsClose(box);
}

bool QtDialogs::AskYesNo(QWidget* owner, const QString& title, const QString& question) {
  // A plain question: the buttons say what is asked, no icon.
  QMessageBox box(QMessageBox::NoIcon, title, DisplayLineBreaks(question), QMessageBox::Yes | QMessageBox::No,
                  owner);
  box.setTextFormat(Qt::PlainText);
  KeepTitleVisible(box);
  return box.exec() == QMessageBox::Yes;
}

std::optional<QString> QtDialogs::PromptText(QWidget* owner, const QString& title, const QString& message,
                                             const QString& proposed) {
  bool ok = false;
  const QString answer =
      QInputDialog::getText(owner, title, DisplayLineBreaks(message), QLineEdit::Normal, proposed, &ok);
  if (!ok) {
    return std::nullopt;
  }
  return answer;
}

QString QtDialogs::BrowseForFolder(QWidget* owner, const QString& title, const QString& start) {
  QFileDialog dialog(owner, title);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (!start.isEmpty() && QFileInfo(start).isDir()) {
    // Open in the start folder's parent with the start folder selected.
    const QFileInfo info(QDir::cleanPath(start));
    dialog.setDirectory(info.dir());
    dialog.selectFile(info.absoluteFilePath());
  }
  if (dialog.exec() != QDialog::Accepted) {
    return QString();
  }
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || !QFileInfo(chosen.first()).isDir()) {
    return QString(); // no file-system folder behind the choice
  }
  return WithoutTrailingSeparator(chosen.first());
}

QStringList QtDialogs::ChooseFiles(QWidget* owner, const QString& title, const QString& filter) {
  QFileDialog dialog(owner, title);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setNameFilters(NameFilters(filter));
  if (dialog.exec() != QDialog::Accepted) {
    return {};
  }
  QStringList chosen;
  for (const QString& path : dialog.selectedFiles()) {
    chosen << QDir::toNativeSeparators(path);
  }
  return chosen;
}

} // namespace pw::app
