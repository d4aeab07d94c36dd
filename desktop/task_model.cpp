// SPDX-License-Identifier: GPL-2.0-or-later
#include "desktop/task_model.h"

#include <QBrush>
#include <QColor>
#include <unordered_map>
#include <unordered_set>

#include "queue/task_texts.h"
#include "texts/texts.h"

namespace {

// Every other row is tinted, as in the Windows window.
const QColor kOddRowTint(240, 240, 240);
const QColor kEvenRowTint(255, 255, 255);

QString Text(const std::wstring& text) { return QString::fromStdWString(text); }

}  // namespace

// Each call makes a new object, and TellChanged compares pointers, not contents. Calling this
// again for an unchanged task therefore has its row told as changed; the caller keeps the old
// pointer to avoid that.
t_RowPointer MakeRow(const t_Task& task) {
  // The values are matched to the fields of t_TaskRow by position, so a field added or moved there
  // must be added or moved here too.
  return std::make_shared<const t_TaskRow>(t_TaskRow{task.serial, task.state, task.output_name, StatusText(task),
                                                     InfoTipText(task), task.Preset().name, task.source_path,
                                                     task.error_code, task.error_detail, task.error_path,
                                                     task.error_found});
}

void t_TaskModel::SetRows(const std::vector<t_RowPointer>& rows) {
  // The common case, the same tasks in the same order: no sets are made.
  bool same_tasks = rows.size() == rows_.size();
  for (size_t i = 0; same_tasks && i < rows.size(); ++i) same_tasks = rows[i]->serial == rows_[i]->serial;
  if (same_tasks) {
    TellChanged(rows);
    return;
  }
  // Tasks added behind the same tasks (the common add): one run inserted,
  // no sets made.
  if (rows.size() > rows_.size()) {
    // Counts the leading rows whose serials agree. An empty table gives 0, which equals its size,
    // so a first snapshot goes in here as one run.
    size_t same = 0;
    while (same < rows_.size() && rows[same]->serial == rows_[same]->serial) ++same;
    if (same == rows_.size()) {
      // This must come before the insertion: TellChanged walks the table's present rows, which
      // here are exactly the front of `rows`.
      TellChanged(rows);
      // Qt takes the last row inclusively: 3 rows growing to 5 announce rows 3 to 4.
      beginInsertRows({}, static_cast<int>(same), static_cast<int>(rows.size() - 1));
      rows_.insert(rows_.end(), rows.begin() + static_cast<std::ptrdiff_t>(same), rows.end());
      endInsertRows();
      return;
    }
  }
  // Tasks gone, last first so that the rows before keep their numbers.
  std::unordered_set<uint64_t> kept;
  kept.reserve(rows.size());
  for (const t_RowPointer& row : rows) kept.insert(row->serial);
  // `end` is one past the row looked at. With A B C D in the table and A D kept, D is passed, then
  // C and B go as one run, rows 1 to 2, and the walk goes on at A.
  for (size_t end = rows_.size(); end > 0;) {
    if (kept.count(rows_[end - 1]->serial) != 0) {
      --end;
      continue;
    }
    size_t begin = end - 1;
    while (begin > 0 && kept.count(rows_[begin - 1]->serial) == 0) --begin;
    beginRemoveRows({}, static_cast<int>(begin), static_cast<int>(end - 1));
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(begin), rows_.begin() + static_cast<std::ptrdiff_t>(end));
    endRemoveRows();
    end = begin;
  }
  // New tasks, each run where it stands in the snapshot.
  std::unordered_set<uint64_t> present;
  present.reserve(rows_.size());
  for (const t_RowPointer& row : rows_) present.insert(row->serial);
  for (size_t i = 0; i < rows.size();) {
    if (present.count(rows[i]->serial) != 0) {
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < rows.size() && present.count(rows[end]->serial) == 0) ++end;
    // Every snapshot row before `i` is in the table by now, so with distinct serials `i` is at
    // most the table's size; the bound keeps the iterator in range regardless. Table A C and
    // snapshot A B C put B at row 1.
    const size_t at = std::min(i, rows_.size());
    beginInsertRows({}, static_cast<int>(at), static_cast<int>(at + (end - i) - 1));
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), rows.begin() + static_cast<std::ptrdiff_t>(i),
                 rows.begin() + static_cast<std::ptrdiff_t>(end));
    endInsertRows();
    i = end;
  }
  // Tasks moved: the indexes the view keeps (selection, current row) follow
  // their tasks.
  bool same_order = true;
  for (size_t i = 0; same_order && i < rows.size(); ++i) same_order = rows_[i]->serial == rows[i]->serial;
  if (!same_order) {
    emit layoutAboutToBeChanged();
    std::unordered_map<uint64_t, int> place;
    place.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) place.emplace(rows[i]->serial, static_cast<int>(i));
    // Fetched after layoutAboutToBeChanged, since a view may make persistent indexes in answer to
    // that signal.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    for (const QModelIndex& index : before) {
      // The old row number is turned into a serial through the old order, so this loop has to
      // finish before `rows_` is replaced.
      const auto found = place.find(rows_[static_cast<size_t>(index.row())]->serial);
      after << (found == place.end() ? QModelIndex() : this->index(found->second, index.column()));
    }
    rows_ = rows;
    changePersistentIndexList(before, after);
    // Also has the views read the changed contents again, so this path needs no TellChanged.
    emit layoutChanged();
    return;
  }
  // Rows inserted above already share their pointers with the snapshot, so only surviving tasks
  // with a new row object are told.
  TellChanged(rows);
}

// Rows whose task changed, told in runs; `rows` begins with the table's
// tasks in the table's order.
void t_TaskModel::TellChanged(const std::vector<t_RowPointer>& rows) {
  const size_t count = rows_.size();
  for (size_t i = 0; i < count;) {
    if (rows_[i] == rows[i]) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < count && rows_[end] != rows[end]) {
      // The new row is stored before the signal goes out, because views read data() in answer to
      // it.
      rows_[end] = rows[end];
      ++end;
    }
    emit dataChanged(index(static_cast<int>(i), 0), index(static_cast<int>(end - 1), kColumns - 1));
    i = end;
  }
}

int t_TaskModel::RowOf(uint64_t serial) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i]->serial == serial) return static_cast<int>(i);
  return -1;
}

uint64_t t_TaskModel::SerialAt(int row) const {
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return 0;
  return rows_[static_cast<size_t>(row)]->serial;
}

int t_TaskModel::rowCount(const QModelIndex& parent) const {
  // A table's cells have no children, so a valid parent has no rows.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int t_TaskModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant t_TaskModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || static_cast<size_t>(index.row()) >= rows_.size()) return {};
  const t_TaskRow& row = *rows_[static_cast<size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      // The number is the place in the table counted from 1, not the task's serial, so it changes
      // when rows before it go.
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
  // Listed in the order of t_Column, as the section is used as the position.
  const uint32_t ids[] = {text_id::kNumberHeader, text_id::kFileHeader, text_id::kStatusHeader};
  if (section < 0 || section >= kColumns) return {};
  const wchar_t* text = ResourceText(ids[section]);
  return QString::fromWCharArray(text ? text : L"");
}
