// SPDX-License-Identifier: GPL-2.0-or-later
// The queue as the window's table sees it: one row per task of the engine,
// from the snapshots the engine's thread publishes, so that painting never
// reaches into the engine. A new snapshot changes the table by removed,
// inserted, moved and changed rows, so that the selection and the scroll
// position stay with their tasks.
#pragma once
#include <QAbstractTableModel>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pipeline/task.h"

struct t_TaskRow {
  uint64_t serial = 0;
  t_TaskState state = t_TaskState::Pending;
  std::wstring file;    // the result's name
  std::wstring status;  // "processing ( 37% )"
  std::wstring tip;     // clip, result, start, finish, stage or failure
  // What the queue's journal keeps of the task.
  std::wstring preset;  // the preset's name
  std::wstring source;
  t_TaskError error_code = t_TaskError::None;
  uint32_t error_detail = 0;
  std::wstring error_path;
  std::wstring error_found;
};
// Rows are made once and shared: a row that did not change between two
// snapshots is the same object.
using t_RowPointer = std::shared_ptr<const t_TaskRow>;

// The row of a task, made with the engine held.
t_RowPointer MakeRow(const t_Task& task);

class t_TaskModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum t_Column { kNumberColumn = 0, kFileColumn = 1, kStatusColumn = 2, kColumns = 3 };
  using QAbstractTableModel::QAbstractTableModel;

  // Takes the rows of a snapshot: tasks gone are removed, new ones inserted,
  // moved ones moved (persistent indexes follow their tasks), changed ones
  // told as changed.
  void SetRows(const std::vector<t_RowPointer>& rows);
  const std::vector<t_RowPointer>& Rows() const { return rows_; }
  // The row of the task with `serial`, -1 when the table has none.
  int RowOf(uint64_t serial) const;
  // The task's serial at `row`, 0 when there is none.
  uint64_t SerialAt(int row) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  // Takes the rows of `rows` that stand for the table's tasks (the same
  // tasks in the same order, at its front) and tells the changed ones.
  void TellChanged(const std::vector<t_RowPointer>& rows);
  std::vector<t_RowPointer> rows_;
};
