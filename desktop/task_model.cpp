#include "desktop/task_model.h"

#include <QBrush>
#include <QColor>

#include "pipeline/engine.h"
#include "queue/task_texts.h"
#include "texts/texts.h"

namespace {

// Every other row is tinted, as in the Windows window.
const QColor kOddRowTint(240, 240, 240);
const QColor kEvenRowTint(255, 255, 255);

QString Text(const std::wstring& text) { return QString::fromStdWString(text); }

}  // namespace

std::vector<t_TaskRow> ReadRows(const t_Engine& engine) {
  std::vector<t_TaskRow> rows;
  rows.reserve(engine.Tasks().size());
  for (const t_Task& task : engine.Tasks())
    rows.push_back({task.serial, task.state, task.output_name, StatusText(task), InfoTipText(task)});
  return rows;
}

void t_TaskModel::SetRows(std::vector<t_TaskRow> rows) {
  bool same_tasks = rows.size() == rows_.size();
  for (size_t i = 0; same_tasks && i < rows.size(); ++i) same_tasks = rows[i].serial == rows_[i].serial;
  if (!same_tasks) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    return;
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i] == rows_[i]) continue;
    rows_[i] = std::move(rows[i]);
    const int row = static_cast<int>(i);
    emit dataChanged(index(row, 0), index(row, kColumns - 1));
  }
}

int t_TaskModel::RowOf(uint64_t serial) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].serial == serial) return static_cast<int>(i);
  return -1;
}

int t_TaskModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int t_TaskModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant t_TaskModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || static_cast<size_t>(index.row()) >= rows_.size()) return {};
  const t_TaskRow& row = rows_[static_cast<size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      if (index.column() == kNumberColumn) return index.row() + 1;
      if (index.column() == kFileColumn) return Text(row.file);
      if (index.column() == kStatusColumn) return Text(row.status);
      return {};
    case Qt::ToolTipRole:
      return Text(row.tip);
    case Qt::BackgroundRole:
      return QBrush(index.row() % 2 != 0 ? kOddRowTint : kEvenRowTint);
    default:
      return {};
  }
}

QVariant t_TaskModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  const uint32_t ids[] = {text_id::kNumberHeader, text_id::kFileHeader, text_id::kStatusHeader};
  if (section < 0 || section >= kColumns) return {};
  const wchar_t* text = ResourceText(ids[section]);
  return QString::fromWCharArray(text ? text : L"");
}
