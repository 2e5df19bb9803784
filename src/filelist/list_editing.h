// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/host.h"

namespace pw::filelist {

/// Identity of one row of the list, stable while the row exists (a swap of
/// texts keeps each identity at its position). Never reused for a new row.
using RowId = std::uint64_t;

/// The list view as its editing rules see it; the window implements it over
/// its list widget, tests over a vector. Rows count from 1; callers pass
/// only positions from 1 to RowCount().
class RowList {
public:
  virtual ~RowList() = default;

  virtual int RowCount() const = 0;
  virtual std::string RowText(int row) const = 0;
  virtual void SetRowText(int row, const std::string& text) = 0;
  virtual void RemoveRow(int row) = 0;
  virtual void RemoveAllRows() = 0;
  /// The selected row, or nothing when no row is selected.
  virtual std::optional<int> SelectedRow() const = 0;
  virtual void SelectRow(int row) = 0;
  /// Scrolls the least distance that makes `row` visible.
  virtual void ScrollToRow(int row) = 0;
  virtual RowId IdOfRow(int row) const = 0;
  /// The position of the row with `id`, or nothing when it was removed.
  virtual std::optional<int> RowOfId(RowId id) const = 0;
  /// The list's own pointer: the drag picture while a row is held, the
  /// arrow otherwise.
  virtual void ShowDragPointer(bool dragging) = 0;
};

/// Key code of the Delete key, the only key the list acts on.
inline constexpr int kDeleteKeyCode = 46;

/// Removes the selected row (double-click, Delete). Does nothing while the
/// window shows the hourglass (a run or a folder walk is busy), on an empty
/// list, or when no row is selected.
void RemoveSelectedRow(RowList& list, common::CursorState windowCursor);

/// A key pressed in the list: Delete removes the selected row as
/// RemoveSelectedRow does; every other key is passed over.
void ListKeyDown(RowList& list, common::CursorState windowCursor, int keyCode);

/// "Clear List": removes every row unless the window shows the hourglass.
/// A failure is reported with the button's location and nothing else happens.
void ClearList(RowList& list, common::CursorState windowCursor);

/// Where the pointer is in the list's visible area while a row is dragged.
enum class PointerZone {
  Middle,     ///< no scrolling
  NearTop,    ///< within `margin` of the top edge, or above it
  NearBottom, ///< within `margin` of the bottom edge, or below it
};

/// The zone of a pointer at height `y` in a visible area `height` high, with
/// the edge bands `margin` high (the window uses one row's height).
PointerZone ZoneOf(int y, int height, int margin);

/// The drag that reorders rows: a row picked by clicking it follows the
/// pointer while the button is held, by swapping its text with the row under
/// the pointer, and stays where the button is released. The list scrolls
/// when the pointer is near its top or bottom edge.
class RowDrag {
public:
  /// A button went down in the list.
  void Press();
  /// A row was clicked: it becomes the dragged row (the selected one) and the
  /// list shows the drag pointer.
  void ClickRow(RowList& list);
  /// The pointer moved over the list while `rowUnderPointer` (nothing: not on
  /// a row) was under it, in `zone`. Swaps texts while the button is held.
  void Move(RowList& list, std::optional<int> rowUnderPointer, PointerZone zone);
  /// The button was released: the drag ends, the list shows the arrow. The
  /// dragged row is kept until the next row click.
  void Release(RowList& list);

  /// True while the button is held.
  bool pressed() const { return m_pressed; }

private:
  bool m_pressed = false;
  std::optional<RowId> m_dragged;
};

} // namespace pw::filelist
