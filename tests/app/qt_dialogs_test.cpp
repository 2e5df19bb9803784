// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt_dialogs.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

#include "message_box_hook.h"

namespace pw::app {
namespace {

// "\r\n", a lone "\r" and a lone "\n" each become one "\n": in "b\r\rc" the two lone "\r" give two
// breaks, and "x\r\n\r" gives "x\n\n".
TEST(QtDialogsTest, EveryLineBreakOfTheSystemShowsAsOne) {
  EXPECT_EQ(DisplayLineBreaks(QStringLiteral("a\r\nb\r\rc\nd")), QStringLiteral("a\nb\n\nc\nd"));
  EXPECT_EQ(DisplayLineBreaks(QStringLiteral("Error 84-9\r\n\r\nx\r\n\rEML file/s:")),
            QStringLiteral("Error 84-9\n\nx\n\nEML file/s:"));
}

// The filter is a list of display and pattern pairs split on "|", and only the display parts are
// kept. A display without parentheses gets its patterns appended with ";" turned into spaces, so
// "Texts|*.txt;*.md" gives "Texts (*.txt *.md)". An empty filter gives no name filters.
TEST(QtDialogsTest, FilterPairsBecomeNameFiltersInOrder) {
  EXPECT_EQ(NameFilters(QStringLiteral("EML Files (*.eml)|*.eml|All Files (*.*)|*.*")),
            (QStringList{QStringLiteral("EML Files (*.eml)"), QStringLiteral("All Files (*.*)")}));
  EXPECT_EQ(NameFilters(QStringLiteral("Texts|*.txt;*.md")), QStringList{QStringLiteral("Texts (*.txt *.md)")});
  EXPECT_TRUE(NameFilters(QString()).isEmpty());
}

TEST(QtDialogsTest, APickedFolderLosesItsTrailingSeparatorExceptTheRoot) {
  EXPECT_EQ(WithoutTrailingSeparator(QStringLiteral("/mail/out/")), QStringLiteral("/mail/out"));
  EXPECT_EQ(WithoutTrailingSeparator(QStringLiteral("/mail/out")), QStringLiteral("/mail/out"));
  // The root keeps its only separator, since stripping it would leave an empty path.
  EXPECT_EQ(WithoutTrailingSeparator(QStringLiteral("/")), QStringLiteral("/"));
}

// The hook reads the real box while it waits for the user. The required width must reach
// kNarrowestMessageBox and exceed the title's width in a bold copy of the box font, and the shown
// box must be at least that wide. The short titles meet the floor, while the long one needs the
// title measurement.
TEST(QtDialogsTest, AMessageBoxIsWideEnoughForItsWholeTitle) {
  const QString longTitle = QStringLiteral("A title long enough to need more than the narrowest box");
  for (const QString& title : {QStringLiteral("Parcelwick"), QStringLiteral("Application Error"), longTitle}) {
    SCOPED_TRACE(title.toStdString());
    int width = 0;
    int required = 0;
    int titleWidth = 0;
    test::MessageBoxHook hook([&](QMessageBox& box) {
      width = box.width();
      required = MessageBoxMinimumWidth(box.windowTitle(), box.font());
      QFont bold = box.font();
      bold.setBold(true);
      titleWidth = QFontMetrics(bold).horizontalAdvance(title);
      return QMessageBox::Ok;
    });
    QtDialogs().ShowMessage(nullptr, title, QStringLiteral("Done."), Dialogs::Icon::None);
    // Exactly one box must have been answered; otherwise the captured widths are still zero and
    // the checks below would mean nothing.
    ASSERT_EQ(hook.answered(), 1);
    EXPECT_GE(required, kNarrowestMessageBox);
    EXPECT_GT(required, titleWidth);
    EXPECT_GE(width, required);
  }
}

TEST(QtDialogsTest, TheQuestionIsAPlainYesNoBoxWithoutIcon) {
  // Both answers are tried, so the returned bool is shown to follow the clicked button: Yes gives
  // true and No gives false. The icon starts as Question, so NoIcon can only come from the box
  // itself.
  for (const QMessageBox::StandardButton answer : {QMessageBox::Yes, QMessageBox::No}) {
    QMessageBox::Icon icon = QMessageBox::Question;
    QMessageBox::StandardButtons buttons;
    QString title;
    test::MessageBoxHook hook([&](QMessageBox& box) {
      icon = box.icon();
      buttons = box.standardButtons();
      title = box.windowTitle();
      return answer;
    });
    EXPECT_EQ(QtDialogs().AskYesNo(nullptr, QStringLiteral("Parcelwick"), QStringLiteral("Open it?")),
              answer == QMessageBox::Yes);
    EXPECT_EQ(icon, QMessageBox::NoIcon);
    EXPECT_EQ(buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(title, QStringLiteral("Parcelwick"));
  }
}

TEST(QtDialogsTest, AnErrorReportShowsTheWarningIcon) {
  // Since the icon starts as NoIcon, the check passes only if a box was shown and carried the
  // warning icon.
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  test::MessageBoxHook hook([&](QMessageBox& box) {
    icon = box.icon();
    return QMessageBox::Ok;
  });
  QtDialogs().ShowMessage(nullptr, QStringLiteral("Application Error"), QStringLiteral("x"), Dialogs::Icon::Warning);
  EXPECT_EQ(icon, QMessageBox::Warning);
}

} // namespace
} // namespace pw::app
