// SPDX-License-Identifier: GPL-2.0-or-later
#include "desktop/queue_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

// Turns the table's raw mouse and key events into signals that carry row numbers, and leaves the
// queue itself untouched. A left press on a row stores it in drag_from, moves past the start
// distance ask reorder_target for drag_to, paintEvent draws the mark from the two, and the release
// clears them and then emits MoveRequested. EndDrag is the shared way out, for the release and for
// Escape.
t_QueueView::t_QueueView(QWidget* parent) : QTableView(parent) {
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(false);
  setWordWrap(false);
  verticalHeader()->hide();
  horizontalHeader()->setSectionsClickable(false);
  horizontalHeader()->setHighlightSections(false);
}

void t_QueueView::paintEvent(QPaintEvent* event) {
  QTableView::paintEvent(event);
  QPainter painter(viewport());
  if (model() == nullptr || model()->rowCount() == 0) {
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(viewport()->rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, empty_hint);
    return;
  }
  // A mere press already sets drag_from, so it is drag_to that tells whether there is a mark to
  // draw.
  if (drag_from < 0 || drag_to < 0) return;
  // Moving down the mark lies under the target row, moving up above it.
  const QRect target = visualRect(model()->index(drag_to, 0));
  // From row 1 to row 3 the line runs along the bottom of row 3, from row 3 to row 1 along the top
  // of row 1.
  const int y = drag_from < drag_to ? target.bottom() : target.top();
  painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
  painter.drawLine(0, y, viewport()->width(), y);
}

void t_QueueView::mousePressEvent(QMouseEvent* event) {
  QTableView::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const int row = rowAt(event->position().toPoint().y());
  if (row < 0 && (model() == nullptr || model()->rowCount() == 0)) {
    emit EmptyAreaClicked();
    return;
  }
  // A press below the last row gives -1 and leaves pressed_ false, so the moves that follow go to
  // the base class.
  pressed_ = row >= 0;
  press_position_ = event->position().toPoint();
  drag_from = row;
  drag_to = -1;
}

void t_QueueView::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_ || !(event->buttons() & Qt::LeftButton)) {
    QTableView::mouseMoveEvent(event);
    return;
  }
  if ((event->position().toPoint() - press_position_).manhattanLength() < QApplication::startDragDistance()) return;
  const int hit = rowAt(event->position().toPoint().y());
  const int target = reorder_target ? reorder_target(drag_from, hit) : -1;
  if (target != drag_to) {
    drag_to = target;
    viewport()->update();
  }
}

void t_QueueView::mouseReleaseEvent(QMouseEvent* event) {
  QTableView::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  // Copied first because EndDrag resets both; a receiver of MoveRequested then finds no drag under
  // way. After Escape both are -1 here, so nothing moves.
  const int from = drag_from, to = drag_to;
  EndDrag();
  if (from >= 0 && to >= 0 && from != to) emit MoveRequested(from, to);
}

void t_QueueView::EndDrag() {
  pressed_ = false;
  const bool marked = drag_to >= 0;
  drag_from = drag_to = -1;
  if (marked) viewport()->update();
}

// The second press of a double click arrives here and not in mousePressEvent, so it starts no
// drag.
void t_QueueView::mouseDoubleClickEvent(QMouseEvent* event) {
  const int row = rowAt(event->position().toPoint().y());
  if (row < 0) {
    if (model() == nullptr || model()->rowCount() == 0) emit EmptyAreaClicked();
    return;
  }
  emit RowDoubleClicked(row, event->modifiers());
}

void t_QueueView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete) {
    // As on Windows, the queue's commands do nothing while a task is dragged.
    if (drag_from < 0) emit DeletePressed(currentIndex().isValid() ? currentIndex().row() : -1);
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    emit EnterPressed();
    return;
  }
  if (event->key() == Qt::Key_Escape && drag_from >= 0) {
    EndDrag();
    return;
  }
  QTableView::keyPressEvent(event);
}

// The menu key opens the menu of the selected row at the row's lower-left
// corner (as the Windows list does), a click that of the row under it
// (selecting it first).
void t_QueueView::contextMenuEvent(QContextMenuEvent* event) {
  // With no row under the click, or no current row for the menu key, -1 goes out with the event's
  // own position, so a receiver must accept it.
  int row = -1;
  QPoint where = event->globalPos();
  if (event->reason() == QContextMenuEvent::Mouse) {
    row = rowAt(event->pos().y());
    if (row >= 0) selectRow(row);
  } else if (currentIndex().isValid()) {
    row = currentIndex().row();
    const QRect first = visualRect(model()->index(currentIndex().row(), 0));
    where = viewport()->mapToGlobal(first.bottomLeft());
  }
  emit MenuRequested(row, where);
}
