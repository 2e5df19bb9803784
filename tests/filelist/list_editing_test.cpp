// SPDX-License-Identifier: GPL-3.0-or-later
#include "filelist/list_editing.h"

#include <vector>

#include <gtest/gtest.h>

#include "support/report_recorder.h"

namespace pw::filelist {
namespace {

using common::CursorState;

/// The list as a vector of rows, each with its identity.
class VectorRows : public RowList {
public:
  // Each row gets the next id, starting at 1, so rows with the same text still have distinct
  // identities, and RowOfId can tell them apart.
  explicit VectorRows(std::vector<std::string> texts) {
    for (auto& text : texts) {
      m_rows.push_back({m_nextId++, std::move(text)});
    }
  }

  // Returns the texts in row order, which the tests compare with whole expected lists.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& row : m_rows) {
      out.push_back(row.text);
    }
    return out;
  }

  // Rows are numbered from 1 to RowCount(), as in the list being stood in for.
  int RowCount() const override { return static_cast<int>(m_rows.size()); }
  std::string RowText(int row) const override { return At(row).text; }
  void SetRowText(int row, const std::string& text) override { At(row).text = text; }
  // Erases the 1-based row, then drops the selection only when it now points past the last row.
  // For example, with 3 rows and row 3 selected, removing row 3 leaves a count of 2, and 3 >= 3
  // resets it. A selection below the removed row keeps its number.
  void RemoveRow(int row) override {
    m_rows.erase(m_rows.begin() + (row - 1));
    if (selected && *selected >= RowCount() + 1) {
      selected.reset();
    }
  }
  // Throws when failClear is set, so that a test can see how ClearList reports a failing list.
  // Otherwise it empties the rows and drops the selection.
  void RemoveAllRows() override {
    if (failClear) {
      throw std::runtime_error("list refused");
    }
    m_rows.clear();
    selected.reset();
  }
  std::optional<int> SelectedRow() const override { return selected; }
  void SelectRow(int row) override { selected = row; }
  // Only records each requested row, so tests can check which scrolls happened and in what order.
  void ScrollToRow(int row) override { scrolledTo.push_back(row); }
  RowId IdOfRow(int row) const override { return At(row).id; }
  // Linear search by id. It gives nothing once the row with that id was removed, which lets a drag
  // notice that its row is gone.
  std::optional<int> RowOfId(RowId id) const override {
    for (int i = 1; i <= RowCount(); ++i) {
      if (At(i).id == id) {
        return i;
      }
    }
    return std::nullopt;
  }
  // Records each show or hide, in order.
  void ShowDragPointer(bool dragging) override { dragPointer.push_back(dragging); }

  // Public so tests can set the selection and failure and read back every recorded call.
  std::optional<int> selected;
  std::vector<int> scrolledTo;
  std::vector<bool> dragPointer;
  bool failClear = false;

private:
  // The id stays with its text when rows are swapped or removed; only positions change.
  struct Row {
    RowId id;
    std::string text;
  };
  // Checks the range with a gtest expectation first, so an out-of-range row from the code under
  // test is reported with its number before at() throws.
  Row& At(int row) {
    EXPECT_TRUE(row >= 1 && row <= RowCount()) << "row " << row;
    return m_rows.at(static_cast<std::size_t>(row - 1));
  }
  const Row& At(int row) const { return m_rows.at(static_cast<std::size_t>(row - 1)); }

  std::vector<Row> m_rows;
  RowId m_nextId = 1;
};

using Texts = std::vector<std::string>;

// Row 3 repeats row 1's path: removal goes by the selected position, not by text.
TEST(ListEditingTest, DoubleClickAndDeleteRemoveTheSelectedRowOnly) {
  VectorRows list({"/m/a.eml", "/m/b.eml", "/m/a.eml"});
  list.selected = 3;
  RemoveSelectedRow(list, CursorState::Default);
  EXPECT_EQ(list.texts(), (Texts{"/m/a.eml", "/m/b.eml"})); // the same path in row 1 stays

  list.selected = 1;
  // The Hand cursor does not block removal; only Hourglass does, as the busy test below shows.
  ListKeyDown(list, CursorState::Hand, kDeleteKeyCode);
  EXPECT_EQ(list.texts(), (Texts{"/m/b.eml"}));

  list.selected.reset();
  RemoveSelectedRow(list, CursorState::Default);
  EXPECT_EQ(list.texts(), (Texts{"/m/b.eml"})); // nothing selected, nothing removed
}

TEST(ListEditingTest, OtherKeysDoNothing) {
  VectorRows list({"/m/a.eml"});
  list.selected = 1;
  // Key codes other than kDeleteKeyCode leave the list as it was.
  for (int key : {8 /* Backspace */, 13, 45, 47, 68}) {
    ListKeyDown(list, CursorState::Default, key);
  }
  EXPECT_EQ(list.texts(), (Texts{"/m/a.eml"}));
}

TEST(ListEditingTest, RemovingAndClearingAreRefusedWhileBusy) {
  VectorRows list({"/m/a.eml", "/m/b.eml"});
  list.selected = 1;
  // Hourglass counts as busy: removing by click, by key and clearing are all refused.
  RemoveSelectedRow(list, CursorState::Hourglass);
  ListKeyDown(list, CursorState::Hourglass, kDeleteKeyCode);
  ClearList(list, CursorState::Hourglass);
  EXPECT_EQ(list.texts(), (Texts{"/m/a.eml", "/m/b.eml"}));

  ClearList(list, CursorState::Default);
  EXPECT_TRUE(list.texts().empty());
  RemoveSelectedRow(list, CursorState::Default); // empty list: nothing happens
  EXPECT_TRUE(list.texts().empty());
}

// A clear that throws is caught and turned into one report, whose text begins with the exception's
// message and then the location.
TEST(ListEditingTest, AFailedClearIsReportedWithTheButtonsLocation) {
  test::ReportRecorder reports;
  VectorRows list({"/m/a.eml"});
  list.failClear = true;
  ClearList(list, CursorState::Default);
  ASSERT_EQ(reports.texts().size(), 1u);
  EXPECT_EQ(
      reports.texts()[0].rfind("list refused\r\nin Quillnest2021/08/31.Form1.PushButton3_Click at line 100\r\r", 0),
      0u);
}

/// Presses on `from` and moves over each row of `over` in turn.
void Drag(VectorRows& list, RowDrag& drag, int from, const std::vector<int>& over,
          PointerZone zone = PointerZone::Middle) {
  // The selection must be set before ClickRow, since the dragged row is taken from it there.
  drag.Press();
  list.selected = from;
  drag.ClickRow(list);
  for (int row : over) {
    drag.Move(list, row, zone);
  }
  drag.Release(list);
}

// Each move swaps the dragged row with the one under the pointer: [2,1,3,4,5], then [2,3,1,4,5],
// then [2,3,4,1,5]. The selection follows it to row 4, and the pointer is shown once and hidden
// once.
TEST(RowDragTest, MovingOverEachRowCarriesThePathAlong) {
  VectorRows list({"1", "2", "3", "4", "5"});
  RowDrag drag;
  Drag(list, drag, 1, {2, 3, 4});
  EXPECT_EQ(list.texts(), (Texts{"2", "3", "4", "1", "5"}));
  EXPECT_EQ(list.selected, 4);
  EXPECT_EQ(list.dragPointer, (std::vector<bool>{true, false}));
  EXPECT_FALSE(drag.pressed());
}

// Jumping from row 1 straight to row 4 swaps just those two: [4,2,3,1,5].
TEST(RowDragTest, AJumpSwapsOnlyTheTwoRows) {
  VectorRows list({"1", "2", "3", "4", "5"});
  RowDrag drag;
  Drag(list, drag, 1, {4});
  EXPECT_EQ(list.texts(), (Texts{"4", "2", "3", "1", "5"}));
}

// Before Press, a move does nothing. After it, a move over no row or over a row with the same text
// also does nothing, and the dragged row stays row 1 for the next move.
TEST(RowDragTest, NothingMovesWithoutTheButtonOffRowsOrOverTheSameText) {
  VectorRows list({"1", "2", "1"});
  RowDrag drag;
  list.selected = 1;
  drag.ClickRow(list);
  drag.Move(list, 2, PointerZone::Middle); // button not held
  EXPECT_EQ(list.texts(), (Texts{"1", "2", "1"}));

  drag.Press();
  drag.Move(list, std::nullopt, PointerZone::Middle); // not over a row
  drag.Move(list, 3, PointerZone::Middle);            // same text
  EXPECT_EQ(list.texts(), (Texts{"1", "2", "1"}));
  EXPECT_EQ(list.selected, 1);

  drag.Move(list, 2, PointerZone::Middle); // the dragged row is still row 1
  EXPECT_EQ(list.texts(), (Texts{"2", "1", "1"}));
}

// Removing row 2 also removes the id ClickRow took, so the later move finds no dragged row and
// swaps nothing.
TEST(RowDragTest, ARemovedDraggedRowCountsAsNone) {
  VectorRows list({"1", "2", "3"});
  RowDrag drag;
  drag.Press();
  list.selected = 2;
  drag.ClickRow(list);
  RemoveSelectedRow(list, CursorState::Default);
  drag.Move(list, 1, PointerZone::Middle);
  EXPECT_EQ(list.texts(), (Texts{"1", "3"}));
}

// After a swap, NearTop scrolls to the row above the one moved over and NearBottom to the row
// below, but only when that row exists. For example, from 3 over 2 near the top scrolls to 1,
// while from 2 over 1 would need row 0. Middle never scrolls.
TEST(RowDragTest, ScrollsOnlyOnASwapNearAnEdgeAndOnlyToAnExistingRow) {
  const struct {
    int from, over;
    PointerZone zone;
    std::vector<int> scrolled;
  } cases[] = {
      {3, 2, PointerZone::NearTop, {1}},    {2, 1, PointerZone::NearTop, {}},    // no row 0
      {2, 3, PointerZone::NearBottom, {4}}, {3, 4, PointerZone::NearBottom, {}}, // no row 5
      {1, 3, PointerZone::Middle, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.over);
    VectorRows list({"1", "2", "3", "4"});
    RowDrag drag;
    Drag(list, drag, c.from, {c.over}, c.zone);
    EXPECT_EQ(list.scrolledTo, c.scrolled);
  }
  // Both rows read "1", so no swap happens, and with no swap there is no scroll.
  VectorRows same({"1", "1"});
  RowDrag drag;
  Drag(same, drag, 2, {1}, PointerZone::NearTop);
  EXPECT_TRUE(same.scrolledTo.empty()); // no swap, no scroll
}

// With a height of 160 and a band of 16, y below 16 is NearTop and y from 144 on is NearBottom.
// Values outside 0..160 fall in the nearer band.
TEST(RowDragTest, ZonesAreBandsAlongTheListsEdges) {
  EXPECT_EQ(ZoneOf(-5, 160, 16), PointerZone::NearTop);
  EXPECT_EQ(ZoneOf(15, 160, 16), PointerZone::NearTop);
  EXPECT_EQ(ZoneOf(16, 160, 16), PointerZone::Middle);
  EXPECT_EQ(ZoneOf(143, 160, 16), PointerZone::Middle);
  EXPECT_EQ(ZoneOf(144, 160, 16), PointerZone::NearBottom);
  EXPECT_EQ(ZoneOf(400, 160, 16), PointerZone::NearBottom);
}

} // namespace
} // namespace pw::filelist
