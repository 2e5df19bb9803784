// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include "filelist/samples.h"
#include "window_fixture.h"

namespace pw::test {
namespace {

/// The four routes that fill the list: the dialog, the folder, the samples
/// and a drop. The rules are tested in the core; here only the wiring.
class AddingRoutesTest : public WindowTest {
protected:
  // The absolute path of `relative` below the test's temporary folder, the form in which the list
  // shows it.
  QString At(const std::string& relative) const { return QString::fromStdString((m_temp.path() / relative).string()); }
  void Touch(const std::string& relative) const { m_temp.WriteFile(relative, "x"); }
  void Click(const char* button) { Find<QPushButton>(button).click(); }

  /// Drags `data` over the list and returns whether the list would take it.
  bool DragOver(QMimeData& data) {
    const QPoint point = List().viewport()->rect().center();
    // Both the enter and the move event are sent because a view can decide again on each move; the
    // expectation makes sure the list does not take a drag on entering and refuse it on moving, or
    // the other way round.
    QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(List().viewport(), &enter);
    QDragMoveEvent move(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(List().viewport(), &move);
    EXPECT_EQ(enter.isAccepted(), move.isAccepted());
    return move.isAccepted();
  }
  void Drop(QMimeData& data) {
    // Dropped whether or not the drag was taken, so a refused drag is also shown to add nothing
    // when it is let go.
    QDropEvent drop(QPointF(List().viewport()->rect().center()), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(List().viewport(), &drop);
  }
  static QList<QUrl> LocalUrls(const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& path : paths) {
      urls << QUrl::fromLocalFile(path);
    }
    return urls;
  }
};

TEST_F(AddingRoutesTest, TextAndRemoteAddressesAreRefusedWhileDragging) {
  Open();
  Touch("a.eml");
  QMimeData text;
  text.setText(At("a.eml"));
  // Plain text naming an existing file is still not a file drop.
  EXPECT_FALSE(DragOver(text));
  Drop(text);

  QMimeData mixed;
  // One remote address among local files makes the whole drag refused, and neither drop adds a
  // row.
  mixed.setUrls({QUrl::fromLocalFile(At("a.eml")), QUrl(QStringLiteral("https://example.org/b.eml"))});
  EXPECT_FALSE(DragOver(mixed));
  Drop(mixed);
  EXPECT_TRUE(Rows().isEmpty());
}

TEST_F(AddingRoutesTest, DroppedFoldersAndFilesComeInTheirOrder) {
  Open();
  for (const char* name : {"A/a.eml", "A/sub/s.txt", "A/~lock.eml", "B/b.eml", "c.txt"}) {
    Touch(name);
  }
  QMimeData files;
  // B's files, then c.txt, then A's come in the order dropped. A dropped folder takes every file
  // name, s.txt too, with the folder's own files before its subfolder's, and leaves "~lock.eml"
  // out.
  files.setUrls(LocalUrls({At("B"), At("c.txt"), At("A")}));
  EXPECT_TRUE(DragOver(files));
  Drop(files);
  EXPECT_EQ(Rows(), (QStringList{At("B/b.eml"), At("c.txt"), At("A/a.eml"), At("A/sub/s.txt")}));
  EXPECT_TRUE(m_dialogs.messages.empty());
}

TEST_F(AddingRoutesTest, AddFilesButtonAddsTheChosenFiles) {
  Open();
  // The fake dialog's queued answer to the file chooser, used by the next click.
  m_dialogs.fileAnswers.push_back({QStringLiteral("/mail/a.eml"), QStringLiteral("/mail/b.eml")});
  Click("PushButton1");
  EXPECT_EQ(m_dialogs.lastChooseTitle, QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"));
  EXPECT_EQ(Rows(), (QStringList{"/mail/a.eml", "/mail/b.eml"}));
}

TEST_F(AddingRoutesTest, AddFolderButtonWalksTheChosenFolderAndRemembersIt) {
  Open();
  Touch("in/a.eml");
  Touch("in/deep/b.eml");
  Touch("in/c.txt");
  // The extension is asked first and the folder after it; with "eml", c.txt stays out and
  // deep/b.eml comes after a.eml. Both answers are stored as settings.
  m_dialogs.promptAnswers.push_back(QStringLiteral("eml"));
  m_dialogs.folderAnswers.push_back(At("in"));
  Click("PushButton4");
  EXPECT_EQ(Rows(), (QStringList{At("in/a.eml"), At("in/deep/b.eml")}));
  EXPECT_EQ(Stored("Extension"), QStringLiteral("eml"));
  EXPECT_EQ(Stored("LastFolder"), At("in"));
  // The busy cursor of the walk is back to the default once it ends.
  EXPECT_EQ(m_form->cursorState(), common::CursorState::Default);
}

TEST_F(AddingRoutesTest, SamplesButtonAddsTheShippedSamplesOnceAndAsksEachTime) {
  Open();
  ASSERT_FALSE(Stored("Snapshot").isEmpty()) << "the first start records the samples beside the program";
  // One "no" for each press, to the question whether to open the samples folder; both are used up
  // when the test ends.
  m_dialogs.yesNoAnswers = {false, false};
  Click("PushButton5");
  const QStringList first = Rows();
  EXPECT_EQ(first.size(), 5);
  for (const QString& row : first) {
    EXPECT_TRUE(row.startsWith(QStringLiteral(PW_RUNTIME_DIR "/Samples/"))) << row.toStdString();
  }
  // A second press adds no duplicates: the rows stay those of the first press.
  Click("PushButton5");
  EXPECT_EQ(Rows(), first);
  EXPECT_EQ(m_dialogs.lastQuestion, QString::fromUtf8(filelist::kOpenSamplesQuestion));
  EXPECT_TRUE(m_dialogs.yesNoAnswers.empty()) << "asked on both presses";
}

TEST_F(AddingRoutesTest, YesToOpeningTheSamplesFolderWithoutAFileBrowserSaysNothing) {
  Open();
  // No program on the search path: no file browser can answer.
  const TempDir nothing;
  ScopedEnvironment environment;
  // PATH names only an empty folder, so no program can be started to show the folder.
  environment.Set("PATH", QByteArray::fromStdString(nothing.path().string()));
  m_dialogs.yesNoAnswers = {true};
  Click("PushButton5");
  EXPECT_TRUE(m_dialogs.yesNoAnswers.empty()) << "the question was asked";
  EXPECT_TRUE(m_dialogs.messages.empty());
  // The samples are still added, and no message is shown even though opening the folder failed.
  EXPECT_EQ(Rows().size(), 5);
}

TEST_F(AddingRoutesTest, EveryScrambledCodeSurvivesTheSettingsFile) {
  std::string bytes;
  // Eight rounds of every byte from 1 to 255, 2040 bytes in all, pass through scrambling, the
  // settings text form, the settings file and back.
  for (int round = 0; round < 8; ++round) {
    for (int code = 1; code <= 255; ++code) {
      bytes += static_cast<char>(code);
    }
  }
  const std::string scrambled = filelist::ScrambleText(bytes, filelist::kScrambleKey);
  Store("Snapshot", QString::fromStdString(filelist::SnapshotSettingText(scrambled)));
  // A second QSettings object reads the file anew, so the value is the one in the file.
  QSettings reread(m_settings.fileName(), QSettings::IniFormat);
  const std::string stored = reread.value(QStringLiteral("Parcelwick/Snapshot")).toString().toStdString();
  EXPECT_EQ(filelist::UnscrambleText(filelist::ScrambledFromSettingText(stored), filelist::kScrambleKey), bytes);
}

} // namespace
} // namespace pw::test
