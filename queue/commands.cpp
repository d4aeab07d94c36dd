// SPDX-License-Identifier: GPL-2.0-or-later
#include "queue/commands.h"

#include "pipeline/engine.h"
#include "sys/paths.h"

namespace {

bool IsFinished(const t_Task& task) { return task.state == t_TaskState::Done || task.state == t_TaskState::Error; }

void Cover(const t_Engine& engine, t_Removal& removal) {
  removal.covered.clear();
  for (size_t i = removal.first; i < removal.last; ++i) removal.covered.push_back(engine.Tasks()[i].serial);
  removal.running = engine.RunningSerials();
}

// A range removal of [first, last) (for first < last <= tasks): asks
// text_id::kRemoveActiveQuestion when a running task lies inside.
t_Removal PlanRange(const t_Engine& engine, size_t first, size_t last) {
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

// Everything; asks text_id::kClearQueueQuestion. Empty() for an empty queue.
t_Removal PlanClear(const t_Engine& engine) {
  t_Removal removal;
  if (engine.Tasks().empty()) return removal;
  removal.all = true;
  removal.last = engine.Tasks().size();
  removal.question = t_Question::ClearQueue;
  Cover(engine, removal);
  return removal;
}

// The number of finished (Done or Error) tasks at the head of the queue.
size_t FinishedHead(const t_Engine& engine) {
  size_t count = 0;
  while (count < engine.Tasks().size() && IsFinished(engine.Tasks()[count])) ++count;
  return count;
}

}  // namespace

t_Removal PlanRemoval(const t_Engine& engine, t_RemoveCommand command, uint64_t serial) {
  const size_t count = engine.Tasks().size();
  // Where the task stands; count for no task, or one the queue no longer holds.
  const size_t row = engine.IndexOf(serial);
  switch (command) {
    case t_RemoveCommand::Remove:
      if (row >= count) return {};
      return PlanRange(engine, row, row + 1);
    case t_RemoveCommand::RemoveFinished: {
      const size_t finished = FinishedHead(engine);
      if (finished == 0) return {};
      return finished == count ? PlanClear(engine) : PlanRange(engine, 0, finished);
    }
    case t_RemoveCommand::RemoveSubsequent:
      if (row >= count) return {};
      return row == 0 ? PlanClear(engine) : PlanRange(engine, row, count);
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
  for (size_t i = removal.first; i < removal.last; ++i) {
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

uint64_t ReorderTarget(const t_Engine& engine, uint64_t moved, uint64_t hit) {
  const t_Task* from = engine.Find(moved);
  const t_Task* onto = engine.Find(hit);
  if (from == nullptr || onto == nullptr || from == onto || !MayMoveOnto(from->state, onto->state)) return 0;
  return hit;
}

bool MarkAfterTarget(const t_Engine& engine, uint64_t moved, uint64_t target) {
  return engine.IndexOf(moved) < engine.IndexOf(target);
}

t_TaskMenu TaskMenuFor(const t_Engine& engine, uint64_t serial) {
  const t_Task* task = engine.Find(serial);
  return TaskMenuFor(engine.Tasks().size(), task != nullptr ? std::optional(task->state) : std::nullopt);
}

t_TaskMenu TaskMenuFor(size_t count, std::optional<t_TaskState> state) {
  if (count == 0) return t_TaskMenu::None;
  if (!state) return t_TaskMenu::EmptyArea;
  switch (*state) {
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
