// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/unblocking_exec.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QWindow>

namespace pw::app {

namespace {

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

} // namespace

void ExecWithoutBlocking(QDialog& dialog) {
  dialog.setWindowModality(Qt::NonModal);
  const InputOnlyFor onlyTheDialog(dialog);
  QEventLoop loop;
  QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
  dialog.show();
  // What the system does for a modal window by itself: the keys go to it.
  dialog.activateWindow();
  loop.exec(QEventLoop::DialogExec);
}

} // namespace pw::app
