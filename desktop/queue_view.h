// SPDX-License-Identifier: GPL-2.0-or-later
// The queue's table: the hint while it is empty (a click on it adds video),
// double clicks by the keys held, the row's menu, Delete, and moving a
// pending task by dragging it, with a mark where it lands.
#pragma once
#include <QTableView>
#include <functional>

class t_QueueView final : public QTableView {
  Q_OBJECT
 public:
  explicit t_QueueView(QWidget* parent = nullptr);

  // The row a drag from `from` over `hit` (-1: no row) would drop onto, or
  // -1 (the queue's own rule, asked of the engine).
  std::function<int(int from, int hit)> reorder_target;

  QString empty_hint;
  // The drag under way: its row and the row it would land on (-1: none).
  int drag_from = -1;
  int drag_to = -1;

 signals:
  void EmptyAreaClicked();
  void RowDoubleClicked(int row, Qt::KeyboardModifiers modifiers);
  void MenuRequested(int row, QPoint global_position);
  void DeletePressed(int row);
  void EnterPressed();
  void MoveRequested(int from, int to);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void EndDrag();
  QPoint press_position_;
  bool pressed_ = false;
};
