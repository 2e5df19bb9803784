// SPDX-License-Identifier: GPL-3.0-or-later
#include <QLineEdit>
#include <QPushButton>

#include "window_fixture.h"

namespace pw::test {
namespace {

class OutputFolderWindowTest : public WindowTest {};

TEST_F(OutputFolderWindowTest, CancelInThePickerChangesNothing) {
  Store("Text1", "/out/before/");
  Store("LastFolder", "/mail/in");
  Open();
  // An empty folder answer is what the picker gives on Cancel; the box, the stored Text1 and the
  // absent LastFolderDot must all stay as they were.
  m_dialogs.folderAnswers.push_back(QString());
  Find<QPushButton>("PushButton6").click();
  EXPECT_EQ(m_dialogs.lastBrowseTitle, "Please select folder:");
  // The picker opens at the folder stored under LastFolder, not at the output folder in Text1.
  EXPECT_EQ(m_dialogs.lastBrowseStart, "/mail/in");
  EXPECT_EQ(Find<QLineEdit>("Text1").text(), "/out/before/");
  EXPECT_EQ(Stored("Text1"), "/out/before/");
  EXPECT_FALSE(IsStored("LastFolderDot"));
}

TEST_F(OutputFolderWindowTest, AChosenFolderGetsItsTrailingSeparatorAndIsStored) {
  Store("Text1", "/out/before/");
  Open();
  // "/mail/out" gains a separator and becomes "/mail/out/" in the box and in Text1, while "/"
  // already ends in one and is kept as is; LastFolderDot always holds the folder exactly as the
  // picker gave it.
  for (const QString& chosen : {QStringLiteral("/mail/out"), QStringLiteral("/")}) {
    SCOPED_TRACE(chosen.toStdString());
    m_dialogs.folderAnswers.push_back(chosen);
    Find<QPushButton>("PushButton6").click();
    const QString boxText = chosen.endsWith('/') ? chosen : chosen + '/';
    EXPECT_EQ(Find<QLineEdit>("Text1").text(), boxText);
    EXPECT_EQ(Stored("Text1"), boxText);
    EXPECT_EQ(Stored("LastFolderDot"), chosen);
  }
  EXPECT_EQ(m_dialogs.lastBrowseStart, ""); // no "LastFolder" stored
}

TEST_F(OutputFolderWindowTest, EveryChangeOfTheBoxIsStoredAtOnce) {
  Open();
  QLineEdit& text1 = Find<QLineEdit>("Text1");
  // Clearing is a change too, so an empty text is stored rather than the old value being kept.
  text1.clear();
  EXPECT_EQ(Stored("Text1"), "");
  // Each step of typing is stored before the next one, not only when the box loses focus.
  for (const QString& typed : {QStringLiteral("/"), QStringLiteral("/m"), QStringLiteral("/mail")}) {
    text1.setText(typed);
    EXPECT_EQ(Stored("Text1"), typed);
  }
}

} // namespace
} // namespace pw::test
