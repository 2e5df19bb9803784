// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCursor>

#include "filelist/list_editing.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace pw::app {

/// The rows of ListView1 (a one-column QTreeWidget) as the core's file-list
/// rules see them. Each row holds its path as text and, hidden, the row's
/// identity for the drag, given when first asked for. Does not own the
/// widget.
class ListViewRows : public filelist::RowList {
public:
  /// `dragCursor`: the list's pointer while a row is dragged.
  ListViewRows(QTreeWidget& list, QCursor dragCursor);

  /// Appends one row holding `path` exactly as given.
  void AppendRow(const std::string& path);

  int RowCount() const override;
  std::string RowText(int row) const override;
  void SetRowText(int row, const std::string& text) override;
  void RemoveRow(int row) override;
  void RemoveAllRows() override;
  std::optional<int> SelectedRow() const override;
  void SelectRow(int row) override;
  void ScrollToRow(int row) override;
  filelist::RowId IdOfRow(int row) const override;
  std::optional<int> RowOfId(filelist::RowId id) const override;
  void ShowDragPointer(bool dragging) override;

private:
  QTreeWidgetItem* Item(int row) const;

  QTreeWidget& m_list;
  QCursor m_dragCursor;
  mutable filelist::RowId m_nextId = 1;
};

} // namespace pw::app
