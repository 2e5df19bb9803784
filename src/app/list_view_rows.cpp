// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/list_view_rows.h"

#include <QTreeWidget>

#include "common/error.h"

namespace pw::app {

namespace {

// Row ids live in column 0 under this role, apart from the displayed text, so changing a row's
// text keeps its id.
constexpr int kIdRole = Qt::UserRole + 1;

} // namespace

ListViewRows::ListViewRows(QTreeWidget& list, QCursor dragCursor) : m_list(list), m_dragCursor(std::move(dragCursor)) {}

void ListViewRows::AppendRow(const std::string& path) {
  m_list.addTopLevelItem(new QTreeWidgetItem(QStringList{QString::fromStdString(path)})); // owned by the list
}

// Rows count from 1, so row 1 is item 0. Row 0 or a row past the end finds no item and throws.
QTreeWidgetItem* ListViewRows::Item(int row) const {
  QTreeWidgetItem* item = m_list.topLevelItem(row - 1);
  if (item == nullptr) {
    throw common::Error("The list has no row " + std::to_string(row) + ".");
  }
  return item;
}

int ListViewRows::RowCount() const { return m_list.topLevelItemCount(); }

std::string ListViewRows::RowText(int row) const { return Item(row)->text(0).toStdString(); }

void ListViewRows::SetRowText(int row, const std::string& text) { Item(row)->setText(0, QString::fromStdString(text)); }

// Unlike Item, a row out of range takes nothing, and deleting the null result does nothing.
void ListViewRows::RemoveRow(int row) { delete m_list.takeTopLevelItem(row - 1); }

void ListViewRows::RemoveAllRows() { m_list.clear(); }

// With single selection, the first selected item is the only one.
std::optional<int> ListViewRows::SelectedRow() const {
  const QList<QTreeWidgetItem*> selected = m_list.selectedItems();
  if (selected.isEmpty()) {
    return std::nullopt;
  }
  return m_list.indexOfTopLevelItem(selected.first()) + 1;
}

void ListViewRows::SelectRow(int row) {
  QTreeWidgetItem* item = Item(row);
  m_list.setCurrentItem(item);
  item->setSelected(true);
}

void ListViewRows::ScrollToRow(int row) { m_list.scrollToItem(Item(row), QAbstractItemView::EnsureVisible); }

// Ids are handed out on first request and stay with the item, so a row keeps its id when other
// rows are removed. m_nextId only grows, so an id is never handed out twice.
filelist::RowId ListViewRows::IdOfRow(int row) const {
  QTreeWidgetItem* item = Item(row);
  if (!item->data(0, kIdRole).isValid()) {
    item->setData(0, kIdRole, QVariant::fromValue<qulonglong>(m_nextId++));
  }
  return item->data(0, kIdRole).value<qulonglong>();
}

// Searches row by row; a row never asked for its id has none and never matches.
std::optional<int> ListViewRows::RowOfId(filelist::RowId id) const {
  for (int i = 0; i < m_list.topLevelItemCount(); ++i) {
    const QVariant itemId = m_list.topLevelItem(i)->data(0, kIdRole);
    if (itemId.isValid() && itemId.value<qulonglong>() == id) {
      return i + 1;
    }
  }
  return std::nullopt;
}

void ListViewRows::ShowDragPointer(bool dragging) {
  if (dragging) {
    m_list.viewport()->setCursor(m_dragCursor);
  } else {
    m_list.viewport()->setCursor(Qt::ArrowCursor);
  }
}

} // namespace pw::app
