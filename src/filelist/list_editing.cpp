// SPDX-License-Identifier: GPL-3.0-or-later
#include "filelist/list_editing.h"

#include "common/report_locations.h"
#include "common/statement_trap.h"

namespace pw::filelist {

void RemoveSelectedRow(RowList& list, common::CursorState windowCursor) {
  // The hourglass is checked first, so nothing is removed while a run or walk is busy; an empty
  // list returns before SelectedRow is asked.
  if (windowCursor == common::CursorState::Hourglass || list.RowCount() == 0) {
    return;
  }
  if (const auto selected = list.SelectedRow()) {
    list.RemoveRow(*selected);
  }
}

void ListKeyDown(RowList& list, common::CursorState windowCursor, int keyCode) {
  if (keyCode == kDeleteKeyCode) {
    RemoveSelectedRow(list, windowCursor);
  }
}

void ClearList(RowList& list, common::CursorState windowCursor) {
  common::StatementTrap trap(common::kClearListLocation);
  trap.Run(100, [&] {
    if (windowCursor != common::CursorState::Hourglass) {
      list.RemoveAllRows();
    }
  });
}

// Example with height 200 and margin 20: y 10 is NearTop, y 180 and above is NearBottom, y 100 is
// Middle; a negative y also counts as NearTop.
PointerZone ZoneOf(int y, int height, int margin) {
  if (y < margin) {
    return PointerZone::NearTop;
  }
  if (y >= height - margin) {
    return PointerZone::NearBottom;
  }
  return PointerZone::Middle;
}

void RowDrag::Press() { m_pressed = true; }

void RowDrag::ClickRow(RowList& list) {
  list.ShowDragPointer(true);
  const auto selected = list.SelectedRow();
  // The row's identity is kept rather than its position, so once that row is removed, Move does
  // nothing.
  m_dragged = selected ? std::optional<RowId>(list.IdOfRow(*selected)) : std::nullopt;
}

void RowDrag::Move(RowList& list, std::optional<int> rowUnderPointer, PointerZone zone) {
  if (!m_pressed || !rowUnderPointer || !m_dragged) {
    return;
  }
  const auto dragged = list.RowOfId(*m_dragged); // a removed row counts as none
  if (!dragged) {
    return;
  }
  const int under = *rowUnderPointer;
  const std::string draggedText = list.RowText(*dragged);
  const std::string underText = list.RowText(under);
  // Equal texts leave nothing to swap, which also covers the pointer still being over the dragged
  // row itself.
  if (draggedText == underText) {
    return;
  }
  list.SetRowText(*dragged, underText);
  list.SetRowText(under, draggedText);
  list.SelectRow(under);
  // After the swap the dragged text sits at `under`, so the tracked identity moves there with it.
  m_dragged = list.IdOfRow(under);

  // Scrolls one row past the pointer toward the edge. For example, row 5 near the top shows row 4;
  // row 1 never scrolls up, and the last row never scrolls down.
  if (zone == PointerZone::NearTop && under > 1) {
    list.ScrollToRow(under - 1);
  } else if (zone == PointerZone::NearBottom && list.RowCount() >= under + 1) {
    list.ScrollToRow(under + 1);
  }
}

void RowDrag::Release(RowList& list) {
  m_pressed = false;
  list.ShowDragPointer(false);
}

} // namespace pw::filelist
