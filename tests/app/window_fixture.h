// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include <QApplication>
#include <QMouseEvent>
#include <QSettings>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "app/form1.h"
#include "scripted_dialogs.h"
#include "support/temp_dir.h"

QT_BEGIN_NAMESPACE
/// Lets GoogleTest print texts of the window readably.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace pw::test {

/// Sets environment variables for as long as it lives, then puts back what
/// was there before.
class ScopedEnvironment {
public:
  ScopedEnvironment() = default;
  ~ScopedEnvironment() {
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
      if (it->wasSet) {
        qputenv(it->name.constData(), it->value);
      } else {
        qunsetenv(it->name.constData());
      }
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  void Set(const char* name, const QByteArray& value) {
    m_saved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
    qputenv(name, value);
  }

private:
  struct Saved {
    QByteArray name;
    QByteArray value;
    bool wasSet;
  };
  std::vector<Saved> m_saved;
};

/// One window per test, with scripted dialogs and a settings store in the
/// test's own temporary folder (never the user's real settings).
class WindowTest : public TempDirTest {
protected:
  WindowTest()
      : m_settings(QString::fromStdString((m_settingsDir.path() / "settings.ini").string()), QSettings::IniFormat) {}

  ~WindowTest() override {
    for (const QString& dialog : m_dialogs.unexpected) {
      ADD_FAILURE() << "unexpected dialog: " << dialog.toStdString();
    }
  }

  /// Starts the window with the files beside the program of the build tree,
  /// or those of `programFolder`.
  app::Form1& Open(const QString& programFolder = QStringLiteral(PW_RUNTIME_DIR)) {
    m_form = std::make_unique<app::Form1>(m_dialogs, m_settings, programFolder);
    m_form->show();
    QApplication::processEvents();
    return *m_form;
  }

  template <class Widget>
  Widget& Find(const char* name) {
    auto* widget = m_form->findChild<Widget*>(QString::fromUtf8(name));
    if (widget == nullptr) {
      throw std::runtime_error(std::string("no widget named ") + name);
    }
    return *widget;
  }

  QString Stored(const char* key) { return m_settings.value(QStringLiteral("Parcelwick/") + key).toString(); }
  bool IsStored(const char* key) { return m_settings.contains(QStringLiteral("Parcelwick/") + key); }
  void Store(const char* key, const QString& value) {
    m_settings.setValue(QStringLiteral("Parcelwick/") + key, value);
    m_settings.sync();
  }

  QTreeWidget& List() { return Find<QTreeWidget>("ListView1"); }

  /// Puts rows into the list as the adding routes do.
  void AddRows(const QStringList& texts) {
    for (const QString& text : texts) {
      List().addTopLevelItem(new QTreeWidgetItem(QStringList{text}));
    }
  }

  QStringList Rows() {
    QStringList texts;
    for (int i = 0; i < List().topLevelItemCount(); ++i) {
      texts << List().topLevelItem(i)->text(0);
    }
    return texts;
  }

  /// The centre of row `row` (from 1) in the list's viewport.
  QPoint RowCentre(int row) { return List().visualItemRect(List().topLevelItem(row - 1)).center(); }

  /// Sends a mouse event to `widget` as the user's pointer would.
  static void Mouse(QWidget& widget, QEvent::Type type, QPoint position, Qt::MouseButton button,
                    Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(position), QPointF(widget.mapToGlobal(position)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
  }

  void ClickRow(int row) {
    QWidget& viewport = *List().viewport();
    Mouse(viewport, QEvent::MouseButtonPress, RowCentre(row), Qt::LeftButton, Qt::LeftButton);
    Mouse(viewport, QEvent::MouseButtonRelease, RowCentre(row), Qt::LeftButton, Qt::NoButton);
  }

  TempDir m_settingsDir; ///< apart from m_temp, which tests use as output folder
  ScriptedDialogs m_dialogs;
  QSettings m_settings;
  std::unique_ptr<app::Form1> m_form;
};

} // namespace pw::test
