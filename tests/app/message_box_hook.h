// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace pw::test {

/// Lets a test meet the real message boxes of QtDialogs: while it lives,
/// each QMessageBox that is shown is handed to `answer` once it waits for
/// the user, and the button `answer` names is clicked. Every box is
/// answered, so no test waits for a user.
class MessageBoxHook : public QObject {
public:
  using Answer = std::function<QMessageBox::StandardButton(QMessageBox&)>;

  explicit MessageBoxHook(Answer answer) : m_answer(std::move(answer)) { qApp->installEventFilter(this); }
  ~MessageBoxHook() override { qApp->removeEventFilter(this); }
  MessageBoxHook(const MessageBoxHook&) = delete;
  MessageBoxHook& operator=(const MessageBoxHook&) = delete;

  /// How many boxes were answered.
  int answered() const { return m_answered; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* box = qobject_cast<QMessageBox*>(watched);
    if (box != nullptr && event->type() == QEvent::Show) {
      // Posted now, run by the box's own event loop.
      QTimer::singleShot(0, this, [this, box = QPointer<QMessageBox>(box)] {
        if (box == nullptr || !box->isVisible()) {
          return;
        }
        const QMessageBox::StandardButton choice = m_answer(*box);
        ++m_answered;
        if (QAbstractButton* button = box->button(choice)) {
          button->click();
        } else {
          box->reject();
        }
      });
    }
    return false;
  }

private:
  Answer m_answer;
  int m_answered = 0;
};

} // namespace pw::test
