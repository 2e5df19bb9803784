// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/form1.h"

#include <filesystem>

#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "window_fixture.h"

namespace pw::test {
namespace {

// Uses the window fixture as it stands.
class Form1Test : public WindowTest {};

TEST_F(Form1Test, FirstStartShowsAndStoresTheDesktopFolderOrElseTheHomeFolder) {
  // Each case sets the home folder and, where given, user-dirs.dirs in the config folder; a named
  // desktop that does not exist falls back to the home folder itself, even when a Desktop folder
  // is there.
  const struct {
    const char* name;
    const char* userDirs; ///< user-dirs.dirs of the desktop environment, or none
    const char* folder;   ///< made in the home folder, or none
    const char* expected; ///< below the home folder
  } cases[] = {
      {"named desktop", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", "Schreibtisch", "Schreibtisch/"},
      {"named desktop missing", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", "Desktop", ""},
      {"usual desktop", nullptr, "Desktop", "Desktop/"},
      {"no desktop", nullptr, nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir home;
    const TempDir config;
    if (c.userDirs != nullptr) {
      config.WriteFile("user-dirs.dirs", c.userDirs);
    }
    if (c.folder != nullptr) {
      std::filesystem::create_directory(home.path() / c.folder);
    }
    ScopedEnvironment environment;
    environment.Set("HOME", QByteArray::fromStdString(home.path().string()));
    environment.Set("XDG_CONFIG_HOME", QByteArray::fromStdString(config.path().string()));
    // Clearing the settings makes each Open a first start.
    m_settings.clear();
    ASSERT_FALSE(IsStored("Text1"));
    Open();
    // An empty `expected` means the home folder itself.
    const QString expected = QString::fromStdString(home.folderText()) + c.expected;
    EXPECT_EQ(Find<QLineEdit>("Text1").text(), expected);
    EXPECT_EQ(Stored("Text1"), expected);
    // The window is closed within the round, while the round's environment still holds.
    m_form.reset();
  }
}

TEST_F(Form1Test, LaterStartShowsTheStoredTextExactly) {
  // A stored empty text is shown and kept as empty, not replaced by the desktop folder.
  for (const QString& stored : {QStringLiteral("/typed/half"), QString()}) {
    SCOPED_TRACE(stored.toStdString());
    Store("Text1", stored);
    Open();
    EXPECT_EQ(Find<QLineEdit>("Text1").text(), stored);
    EXPECT_EQ(Stored("Text1"), stored);
  }
}

TEST_F(Form1Test, TheListHasOneColumnWithItsHeaderWidthAndHint) {
  Open();
  QTreeWidget& list = List();
  EXPECT_EQ(list.columnCount(), 1);
  EXPECT_EQ(list.headerItem()->text(0), "EML File(s)");
  EXPECT_EQ(list.header()->sectionSize(0), 467); // 7000 twips
  EXPECT_EQ(list.toolTip(), "Drag and drop files here. Double-click item to remove it. Move | line to right and out "
                            "of window to reveal full names.");
  AddRows({"/m/a.eml"});
  Find<QPushButton>("PushButton3").click();
  EXPECT_EQ(list.topLevelItemCount(), 0);
  EXPECT_EQ(list.headerItem()->text(0), "EML File(s)"); // the column stays after "Clear List"
  EXPECT_EQ(list.header()->sectionSize(0), 467);
}

TEST_F(Form1Test, WindowIsOfFixedSizeWithTitleIconAndBoldFont) {
  app::Form1& form = Open();
  EXPECT_EQ(form.windowTitle(), "Parcelwick");
  // Equal minimum and maximum sizes keep the window from being resized.
  EXPECT_EQ(form.minimumSize(), QSize(536, 381));
  EXPECT_EQ(form.maximumSize(), QSize(536, 381));
  EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(form.windowIcon().isNull());
  EXPECT_TRUE(form.font().bold());
  // Either family is taken, depending on which of them the system's fonts give for the window's
  // font.
  EXPECT_TRUE(QFontInfo(form.font()).family() == "Arial" || QFontInfo(form.font()).family() == "Liberation Sans")
      << QFontInfo(form.font()).family().toStdString();
}

TEST_F(Form1Test, EveryControlIsFoundUnderItsNameWithItsCaption) {
  Open();
  const struct {
    const char* name;
    const char* caption;
  } buttons[] = {
      {"PushButton1", "Add EML File(s)"},
      {"PushButton4", "Add All EML Files In Folder"},
      {"PushButton2", "Start Extracting Attachments"},
      {"PushButton3", "Clear List"},
      {"PushButton5", "Load Sample/Example Files"},
      {"PushButton6", "..."},
  };
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.name);
    QPushButton& button = Find<QPushButton>(b.name);
    EXPECT_EQ(button.text(), b.caption);
    EXPECT_TRUE(button.font().bold());
    // Every caption is bold at 15 pixels.
    EXPECT_EQ(button.font().pixelSize(), 15);
  }
  Find<QTreeWidget>("ListView1");
  Find<QLineEdit>("Text1");
  EXPECT_EQ(Find<QGroupBox>("Frame2").title(), "Save Results To This Folder");
  QProgressBar& bar = Find<QProgressBar>("ProgressBar1");
  EXPECT_EQ(bar.value(), 0);
  EXPECT_TRUE(bar.isTextVisible());
  EXPECT_EQ(bar.text(), "Progress Bar");
}

TEST_F(Form1Test, ControlsLieInsideTheirParentWithoutOverlapAndShowTheirWholeCaption) {
  app::Form1& form = Open();
  QGroupBox& frame = Find<QGroupBox>("Frame2");
  for (QWidget* parent : {static_cast<QWidget*>(&form), static_cast<QWidget*>(&frame)}) {
    // Direct children only: the frame's own controls are checked in the second round with the
    // frame as parent.
    const QList<QWidget*> controls = parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_FALSE(controls.isEmpty());
    for (qsizetype i = 0; i < controls.size(); ++i) {
      const QWidget& control = *controls[i];
      SCOPED_TRACE(control.objectName().toStdString());
      EXPECT_FALSE(control.geometry().isEmpty());
      EXPECT_TRUE(parent->rect().contains(control.geometry())) << "outside " << parent->objectName().toStdString();
      if (parent == &frame) {
        // Below the frame's title, which is drawn in its top line.
        EXPECT_GE(control.y(), frame.fontMetrics().height());
      }
      // Each pair of controls is checked once, later controls against earlier ones.
      for (qsizetype j = i + 1; j < controls.size(); ++j) {
        EXPECT_FALSE(control.geometry().intersects(controls[j]->geometry()))
            << "overlaps " << controls[j]->objectName().toStdString();
      }
      if (const auto* button = qobject_cast<const QPushButton*>(&control)) {
        // The caption's width in the button's font must fit the button's width, so no caption is
        // cut.
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), button->width());
      }
    }
  }
}

TEST_F(Form1Test, TabOrderFollowsTheLayout) {
  Open();
  QStringList order;
  QWidget* widget = &List();
  // Follows the focus chain from the list round to the list again and keeps the controls that Tab
  // can reach, in that order.
  do {
    if (widget->focusPolicy() & Qt::TabFocus) {
      order << widget->objectName();
    }
    widget = widget->nextInFocusChain();
  } while (widget != &List());
  EXPECT_EQ(order, (QStringList{"ListView1", "PushButton1", "PushButton4", "PushButton2", "PushButton3", "PushButton5",
                                "Text1", "PushButton6"}));
}

TEST_F(Form1Test, WithoutTheSkinTheWindowIsWhiteAndWithItTheSkinApplies) {
  // The temporary folder as the runtime folder has no skin beside it.
  const QString bare = QString::fromStdString(m_temp.path().string());
  {
    app::Form1& form = Open(bare);
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(Find<QGroupBox>("Frame2").palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_TRUE(form.styleSheet().isEmpty());
  }
  app::Form1& skinned = Open();
  EXPECT_NE(skinned.palette().color(QPalette::Window), QColor(Qt::white));
  // Under the skin the frame takes the window's colour.
  EXPECT_EQ(Find<QGroupBox>("Frame2").palette().color(QPalette::Window), skinned.palette().color(QPalette::Window));
  EXPECT_FALSE(skinned.styleSheet().isEmpty());
}

TEST_F(Form1Test, TheHandShowsOverTheButtonsAndTheArrowElsewhere) {
  app::Form1& form = Open();
  // A move over a button with no button held sets the hand, shown from HAND-M.CUR as a bitmap
  // cursor.
  Mouse(Find<QPushButton>("PushButton1"), QEvent::MouseMove, {5, 5}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(form.cursorState(), common::CursorState::Hand);
  EXPECT_EQ(form.cursor().shape(), Qt::BitmapCursor); // HAND-M.CUR
  Mouse(form, QEvent::MouseMove, {2, 2}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(form.cursorState(), common::CursorState::Default);
  Mouse(Find<QPushButton>("PushButton6"), QEvent::MouseMove, {5, 5}, Qt::NoButton, Qt::NoButton);
  // Moving onto the frame, which is not a button, brings the default cursor back after a button.
  Mouse(Find<QGroupBox>("Frame2"), QEvent::MouseMove, {2, 2}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(form.cursorState(), common::CursorState::Default);
}

TEST_F(Form1Test, WithoutTheHandFileTheButtonsShowTheArrow) {
  // With no cursor files in the runtime folder the state still becomes Hand, but the arrow shows
  // and no message is raised.
  app::Form1& form = Open(QString::fromStdString(m_temp.path().string()));
  Mouse(Find<QPushButton>("PushButton1"), QEvent::MouseMove, {5, 5}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(form.cursorState(), common::CursorState::Hand);
  EXPECT_EQ(form.cursor().shape(), Qt::ArrowCursor);
  EXPECT_TRUE(m_dialogs.messages.empty());
}

TEST_F(Form1Test, EnterPressesTheButtonThatHasTheFocus) {
  Open();
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    SCOPED_TRACE(key);
    // A row is added again each round, so each key press is seen to empty the list.
    AddRows({"/m/a.eml"});
    QPushButton& clear = Find<QPushButton>("PushButton3");
    clear.setFocus();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&clear, &press);
    EXPECT_TRUE(Rows().isEmpty());
  }
  // Enter in the output box presses nothing.
  AddRows({"/m/a.eml"});
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // Return in the output folder box reaches no button: the row stays and no message appears.
  QApplication::sendEvent(&Find<QLineEdit>("Text1"), &press);
  EXPECT_EQ(Rows(), QStringList{"/m/a.eml"});
  EXPECT_TRUE(m_dialogs.messages.empty());
}

TEST_F(Form1Test, UnderTheSkinEveryControlShowsWhenItHasTheFocus) {
  app::Form1& form = Open();
  ASSERT_FALSE(form.styleSheet().isEmpty()) << "the skin is beside the program of the build tree";
  // The window is made active and events handled, so focus changes take effect before the pictures
  // are grabbed.
  form.activateWindow();
  QApplication::processEvents();
  for (const char* name : {"ListView1", "PushButton1", "PushButton4", "PushButton2", "PushButton3", "PushButton5",
                           "Text1", "PushButton6"}) {
    SCOPED_TRACE(name);
    QWidget& control = Find<QWidget>(name);
    // The focus first goes to another control, PushButton3 when the control is PushButton1 itself,
    // so the first picture is without focus.
    Find<QWidget>(name == std::string("PushButton1") ? "PushButton3" : "PushButton1").setFocus();
    QApplication::processEvents();
    ASSERT_FALSE(control.hasFocus());
    const QImage without = control.grab().toImage();
    control.setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(control.hasFocus());
    // The picture with focus must differ from the one without it.
    EXPECT_NE(control.grab().toImage(), without);
  }
}

TEST_F(Form1Test, ASettingThatCannotBeStoredIsReportedOncePerStart) {
  // A settings file below a regular file cannot be written, not even by root.
  const std::string blocker = m_temp.WriteFile("not-a-folder", "x");
  // The settings file's folder is a regular file, so every attempt to store fails.
  QSettings broken(QString::fromStdString(blocker + "/settings.ini"), QSettings::IniFormat);
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    // Two starts, each with a new window on the same unwritable settings.
    m_form = std::make_unique<app::Form1>(m_dialogs, broken, QStringLiteral(PW_RUNTIME_DIR));
    m_form->show();
    QLineEdit& text1 = Find<QLineEdit>("Text1");
    text1.setFocus();
    // Each key changes Text1, and each change tries to store it; the warning count below is 1
    // after the first start and 2 after the second, one per start.
    for (const char* key : {"/", "m", "a", "i", "l"}) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8(key));
      QApplication::sendEvent(&text1, &press);
    }
    // The typed text is kept in the box even though it could not be stored.
    EXPECT_TRUE(text1.text().endsWith("/mail")) << text1.text().toStdString();
    ASSERT_EQ(m_dialogs.messages.size(), static_cast<std::size_t>(start));
    EXPECT_EQ(m_dialogs.messages.back().icon, app::Dialogs::Icon::Warning);
    EXPECT_TRUE(m_dialogs.messages.back().text.startsWith("Cannot store the setting "))
        << m_dialogs.messages.back().text.toStdString();
    m_form.reset();
  }
}

} // namespace
} // namespace pw::test
