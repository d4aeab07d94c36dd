// The queue as the window's table sees it: one row per task of the engine,
// copied under the engine's lock at each refresh, so that painting never
// reaches into the engine.
#pragma once
#include <QAbstractTableModel>
#include <cstdint>
#include <string>
#include <vector>

#include "pipeline/task.h"

class t_Engine;

struct t_TaskRow {
  uint64_t serial = 0;
  t_TaskState state = t_TaskState::Pending;
  std::wstring file;    // the result's name
  std::wstring status;  // "processing ( 37% )"
  std::wstring tip;     // clip, result, start, finish, stage or failure
  bool operator==(const t_TaskRow& other) const {
    return serial == other.serial && state == other.state && file == other.file && status == other.status &&
           tip == other.tip;
  }
};

// The rows of every task, read under the engine's lock.
std::vector<t_TaskRow> ReadRows(const t_Engine& engine);

class t_TaskModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum t_Column { kNumberColumn = 0, kFileColumn = 1, kStatusColumn = 2, kColumns = 3 };
  using QAbstractTableModel::QAbstractTableModel;

  // Takes the rows of a refresh: the same tasks in the same order change in
  // place (the selection stays); any other change resets the table.
  void SetRows(std::vector<t_TaskRow> rows);
  const std::vector<t_TaskRow>& Rows() const { return rows_; }
  // The row of the task with `serial`, -1 when the table has none.
  int RowOf(uint64_t serial) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<t_TaskRow> rows_;
};
