// Reading and choosing rows of an item view (a list or table over a model), as a test of a
// dialog does.
#pragma once

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QString>

inline int RowCount(const QAbstractItemView* view) {
  return view->model()->rowCount();
}

inline QString CellText(const QAbstractItemView* view, int row, int column) {
  return view->model()->index(row, column).data().toString();
}

inline QString HeaderText(const QAbstractItemView* view, int column) {
  return view->model()->headerData(column, Qt::Horizontal).toString();
}

// Makes row the current and only selected one, as a click on it does.
inline void ChooseRow(QAbstractItemView* view, int row) {
  view->setCurrentIndex(view->model()->index(row, 0));
}
