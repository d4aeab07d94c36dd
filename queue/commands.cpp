// SPDX-License-Identifier: GPL-2.0-or-later
#include "queue/commands.h"

#include "pipeline/engine.h"
#include "sys/paths.h"

namespace {

bool IsRow(const t_Engine& engine, int64_t row) {
  return row >= 0 && static_cast<uint64_t>(row) < engine.Tasks().size();
}

bool IsFinished(const t_Task& task) { return task.state == t_TaskState::Done || task.state == t_TaskState::Error; }

void Cover(const t_Engine& engine, t_Removal& removal) {
  removal.covered.clear();
  for (uint32_t i = removal.first; i < removal.last; ++i) removal.covered.push_back(engine.Tasks()[i].serial);
  removal.running = engine.RunningSerials();
}

}  // namespace

t_Removal PlanRange(const t_Engine& engine, uint32_t first, uint32_t last) {
  t_Removal removal;
  if (first >= last || last > engine.Tasks().size()) return removal;
  removal.first = first;
  removal.last = last;
  Cover(engine, removal);
  for (uint64_t serial : removal.running) {
    const size_t index = engine.IndexOf(serial);
    if (first <= index && index < last) removal.question = t_Question::RemoveActive;
  }
  return removal;
}

t_Removal PlanClear(const t_Engine& engine) {
  t_Removal removal;
  if (engine.Tasks().empty()) return removal;
  removal.all = true;
  removal.last = static_cast<uint32_t>(engine.Tasks().size());
  removal.question = t_Question::ClearQueue;
  Cover(engine, removal);
  return removal;
}

t_Removal PlanRemoval(const t_Engine& engine, t_RemoveCommand command, int64_t row) {
  const auto count = static_cast<uint32_t>(engine.Tasks().size());
  switch (command) {
    case t_RemoveCommand::Remove:
      if (!IsRow(engine, row)) return {};
      return PlanRange(engine, static_cast<uint32_t>(row), static_cast<uint32_t>(row) + 1);
    case t_RemoveCommand::RemoveFinished: {
      const uint32_t finished = FinishedHead(engine);
      if (finished == 0) return {};
      return finished == count ? PlanClear(engine) : PlanRange(engine, 0, finished);
    }
    case t_RemoveCommand::RemoveSubsequent:
      if (!IsRow(engine, row)) return {};
      return row == 0 ? PlanClear(engine) : PlanRange(engine, static_cast<uint32_t>(row), count);
    case t_RemoveCommand::RemoveAll:
      return PlanClear(engine);
  }
  return {};
}

// A clear stands while the queue holds exactly the tasks asked about (they
// may have run meanwhile); a range stands while its tasks are where they were
// and the running tasks are the ones they were, since the question named them.
bool StillStands(const t_Engine& engine, const t_Removal& removal) {
  if (removal.Empty()) return false;
  const std::vector<t_Task>& tasks = engine.Tasks();
  if (removal.all) {
    if (tasks.size() != removal.covered.size()) return false;
  } else {
    if (removal.last > tasks.size() || engine.RunningSerials() != removal.running) return false;
  }
  for (uint32_t i = removal.first; i < removal.last; ++i) {
    if (tasks[i].serial != removal.covered[i - removal.first]) return false;
  }
  return true;
}

bool CarryOut(t_Engine& engine, const t_Removal& removal) {
  if (!StillStands(engine, removal)) return false;
  if (removal.all) {
    engine.Clear();
  } else {
    engine.Remove(removal.covered);
  }
  return true;
}

uint32_t FinishedHead(const t_Engine& engine) {
  uint32_t count = 0;
  while (count < engine.Tasks().size() && IsFinished(engine.Tasks()[count])) ++count;
  return count;
}

bool RetryTask(t_Engine& engine, int64_t row) {
  if (!IsRow(engine, row)) return false;
  return engine.Retry(engine.Tasks()[static_cast<size_t>(row)].serial);
}

namespace {

t_StateAt StatesOf(const t_Engine& engine) {
  return [&engine](size_t row) { return engine.Tasks()[row].state; };
}

}  // namespace

int32_t ReorderTarget(const t_Engine& engine, int32_t from, int32_t hit) {
  return ReorderTarget(engine.Tasks().size(), StatesOf(engine), from, hit);
}

int32_t ReorderTarget(size_t count, const t_StateAt& state_at, int32_t from, int32_t hit) {
  const auto is_row = [count](int64_t row) { return row >= 0 && static_cast<uint64_t>(row) < count; };
  if (!is_row(from) || !is_row(hit) || hit == from) return -1;
  if (state_at(static_cast<size_t>(from)) != t_TaskState::Pending ||
      state_at(static_cast<size_t>(hit)) != t_TaskState::Pending)
    return -1;
  return hit;
}

bool MoveTask(t_Engine& engine, int32_t from, int32_t to) {
  if (ReorderTarget(engine, from, to) == -1) return false;
  return engine.MovePending(engine.Tasks()[static_cast<size_t>(from)].serial, engine.Tasks()[static_cast<size_t>(to)].serial);
}

t_TaskMenu TaskMenuFor(const t_Engine& engine, int64_t row) {
  return TaskMenuFor(engine.Tasks().size(), StatesOf(engine), row);
}

t_TaskMenu TaskMenuFor(size_t count, const t_StateAt& state_at, int64_t row) {
  if (count == 0) return t_TaskMenu::None;
  if (row < 0 || static_cast<uint64_t>(row) >= count) return t_TaskMenu::EmptyArea;
  switch (state_at(static_cast<size_t>(row))) {
    case t_TaskState::Done:
      return t_TaskMenu::Done;
    case t_TaskState::Error:
      return t_TaskMenu::Failed;
    default:
      return t_TaskMenu::Queued;
  }
}

t_RowAction DoubleClickAction(bool control_held, bool alt_held) {
  if (control_held) return t_RowAction::OpenContainingFolder;
  return alt_held ? t_RowAction::PlaySource : t_RowAction::PlayResult;
}

std::optional<std::wstring> ResultToPlay(const t_Task& task) {
  if (task.state != t_TaskState::Done) return std::nullopt;
  return task.result_path;
}

std::wstring FileToSelect(const t_Task& task) {
  if (task.state == t_TaskState::Done && !task.result_path.empty() && mox::sys::PathExists(task.result_path))
    return task.result_path;
  return task.source_path;
}

std::wstring SelectParameters(const std::wstring& path) { return L"/select,\"" + path + L"\""; }
