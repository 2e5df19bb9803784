// SPDX-License-Identifier: GPL-3.0-or-later
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>

#include "window_fixture.h"

namespace pw::test {
namespace {

// Drives the list with key and mouse events sent straight to the widgets, so no real pointer or
// keyboard is needed.
class FileListTest : public WindowTest {
protected:
  void Key(Qt::Key key, const QString& text = QString()) {
    // Sent to the list itself, which handles the keys, while mouse events go to its viewport.
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&List(), &event);
  }
  void DoubleClickRow(int row) {
    QWidget& viewport = *List().viewport();
    // The row is clicked first, as the press of a real double click comes before the double-click
    // event.
    ClickRow(row);
    Mouse(viewport, QEvent::MouseButtonDblClick, RowCentre(row), Qt::LeftButton, Qt::LeftButton);
    Mouse(viewport, QEvent::MouseButtonRelease, RowCentre(row), Qt::LeftButton, Qt::NoButton);
  }
  /// Presses on `from`, moves over each row of `over` in turn, releases.
  void DragRow(int from, const std::vector<int>& over) {
    QWidget& viewport = *List().viewport();
    // The first button is the one that changed, the second those held: the moves below carry no
    // change with the left button held.
    Mouse(viewport, QEvent::MouseButtonPress, RowCentre(from), Qt::LeftButton, Qt::LeftButton);
    for (int row : over) {
      Mouse(viewport, QEvent::MouseMove, RowCentre(row), Qt::NoButton, Qt::LeftButton);
    }
    // `over` must not be empty, since the release happens over its last row.
    Mouse(viewport, QEvent::MouseButtonRelease, RowCentre(over.back()), Qt::LeftButton, Qt::NoButton);
  }
};

TEST_F(FileListTest, DoubleClickAndDeleteRemoveTheSelectedRow) {
  Open();
  // Rows count from 1: double-clicking row 3 removes the second "/m/a.eml" from {a, b, a, c} and
  // leaves {a, b, c}.
  AddRows({"/m/a.eml", "/m/b.eml", "/m/a.eml", "/m/c.eml"});
  DoubleClickRow(3);
  EXPECT_EQ(Rows(), (QStringList{"/m/a.eml", "/m/b.eml", "/m/c.eml"}));
  ClickRow(2);
  // Backspace and the period key remove nothing; only Delete removes the selected row 2,
  // "/m/b.eml".
  Key(Qt::Key_Backspace);
  Key(Qt::Key_Period, QStringLiteral(".")); // the same number as Delete's key code elsewhere
  EXPECT_EQ(Rows(), (QStringList{"/m/a.eml", "/m/b.eml", "/m/c.eml"}));
  Key(Qt::Key_Delete);
  EXPECT_EQ(Rows(), (QStringList{"/m/a.eml", "/m/c.eml"}));
}

TEST_F(FileListTest, DraggingOverEachRowCarriesThePathAlong) {
  Open();
  AddRows({"/m/1.eml", "/m/2.eml", "/m/3.eml", "/m/4.eml", "/m/5.eml"});
  // Each move swaps the dragged path with the row under it, so 1 ends at row 4 and is the current
  // item there (index 3 from 0).
  DragRow(1, {2, 3, 4});
  EXPECT_EQ(Rows(), (QStringList{"/m/2.eml", "/m/3.eml", "/m/4.eml", "/m/1.eml", "/m/5.eml"}));
  EXPECT_EQ(List().currentItem(), List().topLevelItem(3));
  EXPECT_EQ(List().viewport()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(FileListTest, AJumpToRowFourSwapsOnlyRowsOneAndFour) {
  Open();
  AddRows({"/m/1.eml", "/m/2.eml", "/m/3.eml", "/m/4.eml", "/m/5.eml"});
  // Moving straight from row 1 to row 4 makes one swap; rows 2 and 3 never come under the pointer
  // and keep their places.
  DragRow(1, {4});
  EXPECT_EQ(Rows(), (QStringList{"/m/4.eml", "/m/2.eml", "/m/3.eml", "/m/1.eml", "/m/5.eml"}));
}

TEST_F(FileListTest, ADraggedRowShowsTheDragPointerUntilReleased) {
  Open();
  AddRows({"/m/1.eml", "/m/2.eml"});
  QWidget& viewport = *List().viewport();
  Mouse(viewport, QEvent::MouseButtonPress, RowCentre(1), Qt::LeftButton, Qt::LeftButton);
  // The drag picture shows from the press on, before any move.
  EXPECT_EQ(viewport.cursor().shape(), Qt::BitmapCursor); // drag.ico
  Mouse(viewport, QEvent::MouseButtonRelease, RowCentre(1), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(viewport.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(FileListTest, DraggingNearTheBottomEdgeScrollsTheNextRowIntoView) {
  Open();
  QStringList many;
  for (int i = 1; i <= 30; ++i) {
    // Two digits, "/m/01.eml" to "/m/30.eml", so the names also sort in their number order.
    many << QStringLiteral("/m/%1.eml").arg(i, 2, 10, QLatin1Char('0'));
  }
  AddRows(many);
  QTreeWidget& list = List();
  QWidget& viewport = *list.viewport();
  // The row at the very bottom of the visible area, and the one above it.
  const QPoint bottom(viewport.width() / 4, viewport.height() - 2);
  // The 0-based index of the bottom row plus one is its row number counted from 1; the checks make
  // sure a row lies above it and one below it.
  const int under = list.indexOfTopLevelItem(list.itemAt(bottom)) + 1;
  ASSERT_GT(under, 1);
  ASSERT_LT(under, 30);
  const int before = list.verticalScrollBar()->value();
  Mouse(viewport, QEvent::MouseButtonPress, RowCentre(under - 1), Qt::LeftButton, Qt::LeftButton);
  Mouse(viewport, QEvent::MouseMove, bottom, Qt::NoButton, Qt::LeftButton);
  Mouse(viewport, QEvent::MouseButtonRelease, bottom, Qt::LeftButton, Qt::NoButton);
  // The row above the bottom one was dragged onto it, so row `under` now holds the path that was
  // row under - 1.
  EXPECT_EQ(Rows()[under - 1], many[under - 2]); // swapped
  EXPECT_GT(list.verticalScrollBar()->value(), before);
  // topLevelItem takes a 0-based index, so this is the row after the bottom one, which the scroll
  // brought fully into view.
  EXPECT_TRUE(viewport.rect().contains(list.visualItemRect(list.topLevelItem(under))));
}

} // namespace
} // namespace pw::test
