// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/stat.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "app/qt_dialogs.h"
#include "message_box_hook.h"
#include "window_fixture.h"

namespace pw::test {
namespace {

QString Fixture(const char* name) { return QString::fromStdString((TestDataDir() / "eml" / name).string()); }

class RunWindowTest : public WindowTest {
protected:
  /// Opens the window with `rows` and the test's folder as output folder.
  void OpenWith(const QStringList& rows) {
    Store("Text1", QString::fromStdString(m_temp.folderText()));
    Open();
    AddRows(rows);
  }
  void Start() { Find<QPushButton>("PushButton2").click(); }
  std::vector<std::string> Written() { return ListFolder(m_temp.path()); }

  /// Double-click, Delete, "Clear List" and Start, as a user would while a
  /// run is busy.
  void ActDuringRun(bool& acted) {
    acted = true;
    EXPECT_EQ(m_form->cursorState(), common::CursorState::Hourglass);
    ClickRow(1);
    QWidget& viewport = *List().viewport();
    Mouse(viewport, QEvent::MouseButtonDblClick, RowCentre(1), Qt::LeftButton, Qt::LeftButton);
    Mouse(viewport, QEvent::MouseButtonRelease, RowCentre(1), Qt::LeftButton, Qt::NoButton);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(&List(), &del);
    Find<QPushButton>("PushButton3").click();
    Start();
  }
};

TEST_F(RunWindowTest, StartWithAnEmptyListSaysSo) {
  Open();
  Start();
  ASSERT_EQ(m_dialogs.messages.size(), 1u);
  EXPECT_EQ(m_dialogs.messages[0].text, "No files added.");
  EXPECT_EQ(m_dialogs.messages[0].title, "Parcelwick");
  EXPECT_EQ(m_dialogs.messages[0].icon, app::Dialogs::Icon::None);
}

TEST_F(RunWindowTest, StartWithAMissingFolderSaysSo) {
  Store("Text1", QString::fromStdString(m_temp.folderText() + "missing/"));
  Open();
  AddRows({Fixture("basic/one-attachment.eml")});
  Start();
  ASSERT_EQ(m_dialogs.messages.size(), 1u);
  EXPECT_EQ(m_dialogs.messages[0].text, "Folder does not exist. Please select another folder.");
  EXPECT_TRUE(Written().empty());
}

TEST_F(RunWindowTest, ARunWritesTheFilesMovesTheBarAndSaysDone) {
  OpenWith({Fixture("basic/one-attachment.eml"), Fixture("basic/three-attachments.eml")});
  QProgressBar& bar = Find<QProgressBar>("ProgressBar1");
  std::vector<int> values;
  QStringList captions;
  QObject::connect(&bar, &QProgressBar::valueChanged, [&](int value) {
    values.push_back(value);
    captions << bar.text();
  });
  std::vector<common::CursorState> cursorsInRun;
  QObject::connect(&bar, &QProgressBar::valueChanged, [&] { cursorsInRun.push_back(m_form->cursorState()); });
  Start();

  EXPECT_EQ(values, (std::vector<int>{50, 100, 0}));
  // Each value is set before its row's caption; the bar goes back to 0 once
  // the files are on the disk.
  EXPECT_EQ(captions,
            (QStringList{"Progress Bar", "Processing: one-attachment.eml", "Writing the saved files to the disk"}));
  ASSERT_EQ(m_dialogs.messages.size(), 1u);
  EXPECT_EQ(m_dialogs.messages[0].text, "Done.");
  EXPECT_EQ(m_dialogs.messages[0].title, "Parcelwick");
  EXPECT_EQ(bar.value(), 0);
  EXPECT_EQ(bar.text(), "Progress Bar");
  EXPECT_EQ(cursorsInRun.front(), common::CursorState::Hourglass);
  EXPECT_EQ(m_form->cursorState(), common::CursorState::Default);
  EXPECT_EQ(Written(), (std::vector<std::string>{"one-attachment_a.pdf", "three-attachments_1_a.txt",
                                                 "three-attachments_2_b.txt", "three-attachments_3_c.txt"}));
}

TEST_F(RunWindowTest, TheCaptionShowsPercentSignsInAFileNameAsTheyAre) {
  const TempDir input;
  const std::string path =
      input.WriteFile("100%p%m.eml", ReadFileBytes(TestDataDir() / "eml" / "basic" / "one-attachment.eml"));
  OpenWith({QString::fromStdString(path), Fixture("basic/no-attachment.eml")});
  QProgressBar& bar = Find<QProgressBar>("ProgressBar1");
  QStringList captions;
  QObject::connect(&bar, &QProgressBar::valueChanged, [&] { captions << bar.text(); });
  Start();
  ASSERT_EQ(captions.size(), 3);
  EXPECT_EQ(captions[1], "Processing: 100%p%m.eml");
  EXPECT_EQ(Written(), std::vector<std::string>{"100%p%m_a.pdf"});
}

TEST_F(RunWindowTest, AnMboxIsOneRowWhoseMessagesAreNamedByNumber) {
  OpenWith({QString::fromStdString((TestDataDir() / "mailbox" / "python.mbox").string())});
  Start();
  EXPECT_EQ(Written(), std::vector<std::string>{"python-3_data.bin"});
  ASSERT_EQ(m_dialogs.messages.size(), 1u);
  EXPECT_EQ(m_dialogs.messages[0].text, "Done.");
}

TEST_F(RunWindowTest, DuringARunRemovingAndClearingAreRefusedAndASecondStartIsAbsorbed) {
  OpenWith({Fixture("basic/one-attachment.eml"), Fixture("basic/no-attachment.eml")});
  bool acted = false;
  // The user acts while the run lets pending events run, once the first
  // row has begun (the hourglass is on from then).
  QObject::connect(&Find<QProgressBar>("ProgressBar1"), &QProgressBar::valueChanged, m_form.get(), [&](int value) {
    if (value == 50) {
      QTimer::singleShot(0, m_form.get(), [&] { ActDuringRun(acted); });
    }
  });
  Start();
  EXPECT_TRUE(acted);
  EXPECT_EQ(Rows(), (QStringList{Fixture("basic/one-attachment.eml"), Fixture("basic/no-attachment.eml")}));
  ASSERT_EQ(m_dialogs.messages.size(), 1u);
  EXPECT_EQ(m_dialogs.messages[0].text, "Done.");
  EXPECT_EQ(Written(), std::vector<std::string>{"one-attachment_a.pdf"});

  // Idle again: the same gestures work.
  Find<QPushButton>("PushButton3").click();
  EXPECT_TRUE(Rows().isEmpty());
}

TEST_F(RunWindowTest, ClosingTheWindowDuringARunEndsTheProgramAtOnce) {
  GTEST_FLAG_SET(death_test_style, "fast");
  OpenWith({Fixture("basic/one-attachment.eml"), Fixture("basic/three-attachments.eml")});
  EXPECT_EXIT(
      {
        // The user closes the window while the second message is due.
        QObject::connect(&Find<QProgressBar>("ProgressBar1"), &QProgressBar::valueChanged, [&](int value) {
          if (value == 100) {
            QTimer::singleShot(0, m_form.get(), [&] { m_form->close(); });
          }
        });
        Start();
        // Reaching this point means the run went on after the close.
        std::fprintf(stderr, "messages shown: %zu\n", m_dialogs.messages.size());
        std::exit(3);
      },
      testing::ExitedWithCode(0), "");
  // The first message's file is complete; nothing of the second is there,
  // not even a temporary file.
  EXPECT_EQ(Written(), std::vector<std::string>{"one-attachment_a.pdf"});
}

TEST_F(RunWindowTest, APipeOrFolderInTheListIsReportedOnceAndTheRunGoesOn) {
  // Opening a pipe for reading waits for a writer: the run must not (a
  // fault hangs the test until CTest's timeout).
  const TempDir input;
  const std::string pipe = (input.path() / "pipe.eml").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  const QString folder = QString::fromStdString(input.path().string());
  OpenWith({QString::fromStdString(pipe), folder, Fixture("basic/one-attachment.eml")});
  Start();
  ASSERT_EQ(m_dialogs.messages.size(), 3u);
  EXPECT_EQ(m_dialogs.messages[0].icon, app::Dialogs::Icon::Warning);
  EXPECT_TRUE(m_dialogs.messages[0].text.startsWith("Cannot open " + QString::fromStdString(pipe) +
                                                    ": not a regular file (a named pipe)"))
      << m_dialogs.messages[0].text.toStdString();
  EXPECT_TRUE(m_dialogs.messages[1].text.startsWith("Cannot open " + folder + ": not a regular file (a folder)"))
      << m_dialogs.messages[1].text.toStdString();
  EXPECT_EQ(m_dialogs.messages[2].text, "Done.");
  EXPECT_EQ(Written(), std::vector<std::string>{"one-attachment_a.pdf"});
}

/// Counts the times a window is blocked by a modal one.
class BlockedCounter : public QObject {
public:
  int count = 0;

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    count += event->type() == QEvent::WindowBlocked ? 1 : 0;
    return false;
  }
};

TEST_F(RunWindowTest, AnErrorBoxOfARunTakesAllInputButLeavesTheWindowOpenToAClose) {
  // The real dialogs: a window blocked by a modal box never hears of the
  // close request a window manager sends.
  app::QtDialogs dialogs;
  Store("Text1", QString::fromStdString(m_temp.folderText()));
  m_form = std::make_unique<app::Form1>(dialogs, m_settings, QStringLiteral(PW_RUNTIME_DIR));
  m_form->show();
  QApplication::processEvents();
  const QString gone = QString::fromStdString((m_temp.path() / "gone.eml").string());
  AddRows({gone, Fixture("basic/one-attachment.eml")});
  QLineEdit& text1 = Find<QLineEdit>("Text1");
  text1.setFocus();
  const QString folderText = text1.text();
  BlockedCounter blocked;
  m_form->windowHandle()->installEventFilter(&blocked);
  const auto typeX = [&] {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(m_form->windowHandle(), &press);
  };

  QStringList texts;
  std::vector<QMessageBox::Icon> icons;
  test::MessageBoxHook hook([&](QMessageBox& box) {
    texts << box.text();
    icons.push_back(box.icon());
    typeX(); // the user types into the main window meanwhile
    return QMessageBox::Ok;
  });
  Start();

  ASSERT_EQ(texts.size(), 2);
  EXPECT_TRUE(texts[0].startsWith("Cannot open " + gone)) << texts[0].toStdString();
  EXPECT_EQ(icons[0], QMessageBox::Warning);
  EXPECT_EQ(texts[1], "Done.");
  EXPECT_EQ(blocked.count, 0) << "a box blocked the main window";
  EXPECT_EQ(text1.text(), folderText) << "keys reached the main window while a box was up";
  EXPECT_EQ(Written(), std::vector<std::string>{"one-attachment_a.pdf"});
  typeX(); // with no box up, the same key arrives
  EXPECT_EQ(text1.text(), folderText + "x");
  m_form.reset();
}

TEST_F(RunWindowTest, ClosingTheWindowWhileAMessageBoxIsUpEndsTheProgramAtOnce) {
  // Outside a run too: the handler waiting for the box must not go on with
  // the window gone.
  GTEST_FLAG_SET(death_test_style, "fast");
  app::QtDialogs dialogs;
  m_form = std::make_unique<app::Form1>(dialogs, m_settings, QStringLiteral(PW_RUNTIME_DIR));
  m_form->show();
  QApplication::processEvents();
  EXPECT_EXIT(
      {
        test::MessageBoxHook hook([&](QMessageBox&) {
          m_form->close();
          return QMessageBox::No;
        });
        Find<QPushButton>("PushButton5").click(); // the samples, then a question
        std::fprintf(stderr, "the handler went on after the close\n");
        std::exit(3);
      },
      testing::ExitedWithCode(0), "");
  m_form.reset();
}

} // namespace
} // namespace pw::test
