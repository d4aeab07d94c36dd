#include "queue/commands.h"

#include <algorithm>

#include "pipeline/engine.h"
#include "sys/paths.h"

namespace {

bool IsRow(const t_Engine& engine, int64_t row) {
  return row >= 0 && static_cast<uint64_t>(row) < engine.tasks.size();
}

bool IsFinished(const t_Task& task) { return task.state == t_TaskState::Done || task.state == t_TaskState::Error; }

uint64_t ActiveSerial(const t_Engine& engine) {
  const t_Task* active = engine.pipeline.active_task;
  return active != nullptr ? active->serial : 0;
}

void Cover(const t_Engine& engine, t_Removal& removal) {
  removal.covered.clear();
  for (uint32_t i = removal.first; i < removal.last; ++i) removal.covered.push_back(engine.tasks[i].serial);
  removal.active = ActiveSerial(engine);
}

}  // namespace

t_Removal PlanRange(const t_Engine& engine, uint32_t first, uint32_t last) {
  t_Removal removal;
  if (first >= last || last > engine.tasks.size()) return removal;
  removal.first = first;
  removal.last = last;
  Cover(engine, removal);
  if (engine.pipeline.active_task != nullptr && first <= engine.active_index && engine.active_index < last)
    removal.question = t_Question::RemoveActive;
  return removal;
}

t_Removal PlanClear(const t_Engine& engine) {
  t_Removal removal;
  if (engine.tasks.empty()) return removal;
  removal.all = true;
  removal.last = static_cast<uint32_t>(engine.tasks.size());
  removal.question = t_Question::ClearQueue;
  Cover(engine, removal);
  return removal;
}

t_Removal PlanRemoval(const t_Engine& engine, t_RemoveCommand command, int64_t row) {
  const auto count = static_cast<uint32_t>(engine.tasks.size());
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
// and the active task is the one it was, since the question named it.
bool StillStands(const t_Engine& engine, const t_Removal& removal) {
  if (removal.Empty()) return false;
  if (removal.all) {
    if (engine.tasks.size() != removal.covered.size()) return false;
  } else {
    if (removal.last > engine.tasks.size() || ActiveSerial(engine) != removal.active) return false;
  }
  for (uint32_t i = removal.first; i < removal.last; ++i) {
    if (engine.tasks[i].serial != removal.covered[i - removal.first]) return false;
  }
  return true;
}

bool CarryOut(t_Engine& engine, const t_Removal& removal) {
  if (!StillStands(engine, removal)) return false;
  if (removal.all) {
    engine.pipeline.Abort();  // with no task active it only resets the pipeline
    engine.queue_started = false;
    engine.tasks.clear();
    return true;
  }
  if (engine.pipeline.active_task != nullptr) {
    if (removal.first <= engine.active_index && engine.active_index < removal.last) {
      engine.pipeline.Abort();
      engine.queue_started = false;  // the user cut the queue short
    } else if (engine.active_index >= removal.last) {
      engine.active_index -= removal.last - removal.first;
    }
  }
  engine.tasks.erase(engine.tasks.begin() + removal.first, engine.tasks.begin() + removal.last);
  engine.RepointActiveTask();
  return true;
}

uint32_t FinishedHead(const t_Engine& engine) {
  uint32_t count = 0;
  while (count < engine.tasks.size() && IsFinished(engine.tasks[count])) ++count;
  return count;
}

bool RetryTask(t_Engine& engine, int64_t row) {
  if (!IsRow(engine, row)) return false;
  t_Task copy = engine.tasks[static_cast<size_t>(row)].RetryCopy();
  engine.tasks.push_back(std::move(copy));
  engine.RepointActiveTask();
  return true;
}

int32_t ReorderTarget(const t_Engine& engine, int32_t from, int32_t hit) {
  if (!IsRow(engine, from) || !IsRow(engine, hit) || hit == from) return -1;
  if (engine.tasks[from].state != t_TaskState::Pending || engine.tasks[hit].state != t_TaskState::Pending) return -1;
  return hit;
}

bool MoveTask(t_Engine& engine, int32_t from, int32_t to) {
  if (ReorderTarget(engine, from, to) == -1) return false;
  const auto begin = engine.tasks.begin();
  if (from < to) {
    std::rotate(begin + from, begin + from + 1, begin + to + 1);
  } else {
    std::rotate(begin + to, begin + from, begin + from + 1);
  }
  // Every pending task stands behind the active one, whose place is kept; a
  // task picked but not yet prepared is pending, and the pipeline then
  // prepares whichever task now stands in its place.
  engine.RepointActiveTask();
  return true;
}

t_TaskMenu TaskMenuFor(const t_Engine& engine, int64_t row) {
  if (engine.tasks.empty()) return t_TaskMenu::None;
  if (!IsRow(engine, row)) return t_TaskMenu::EmptyArea;
  switch (engine.tasks[static_cast<size_t>(row)].state) {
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
