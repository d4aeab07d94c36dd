// SPDX-License-Identifier: GPL-2.0-or-later
// The queue's commands as decisions over the engine, shared by every
// front-end: which tasks a removal takes and whether it must ask first,
// whether the queue still holds what a question asked about, Retry, moving a
// pending task, and which menu a row's state calls for. The changes
// themselves are the engine's operations. A front-end only asks its
// questions and keeps its rows in step.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/task.h"

class t_Engine;

// The removal commands of the task menu.
enum class t_RemoveCommand : uint8_t { Remove, RemoveFinished, RemoveSubsequent, RemoveAll };

// The question a removal asks before it acts.
enum class t_Question : uint8_t {
  None,
  RemoveActive,  // text_id::kRemoveActiveQuestion "Do you want to remove active task?"
  ClearQueue,    // text_id::kClearQueueQuestion "Do you want to clear task queue?"
};

// A planned removal of tasks [first, last), or of all of them. It remembers
// the tasks it covers and the running tasks as they were when it was planned,
// so that after a question (during which the queue keeps running) it can tell
// whether it still stands for what the user was asked about.
struct t_Removal {
  bool all = false;
  uint32_t first = 0;
  uint32_t last = 0;
  t_Question question = t_Question::None;
  std::vector<uint64_t> covered;  // serials of the tasks in the range, in order
  std::vector<uint64_t> running;  // serials of the running tasks

  bool Empty() const { return first == last; }
};

// The removal that `command` on `row` (-1: no row) stands for; Empty() when it
// does nothing. Rows outside the queue take nothing.
t_Removal PlanRemoval(const t_Engine& engine, t_RemoveCommand command, int64_t row);

// A range removal of [first, last) (for 0 <= first < last <= tasks): asks
// text_id::kRemoveActiveQuestion when a running task lies inside.
t_Removal PlanRange(const t_Engine& engine, uint32_t first, uint32_t last);
// Everything; asks text_id::kClearQueueQuestion. Empty() for an empty queue.
t_Removal PlanClear(const t_Engine& engine);

// Whether the queue still holds the tasks the removal covers at the same
// places, and the same tasks are running (none, when none were): only then
// may an answered question be acted upon.
bool StillStands(const t_Engine& engine, const t_Removal& removal);

// Carries the removal out through the engine (t_Engine::Remove or Clear,
// which abort a running task inside and disarm the after-queue action).
// Returns false, changing nothing, when the removal no longer stands.
bool CarryOut(t_Engine& engine, const t_Removal& removal);

// The number of finished (Done or Error) tasks at the head of the queue.
uint32_t FinishedHead(const t_Engine& engine);

// Appends a fresh pending copy of task `row` at the end of the queue. Returns
// false when there is no such task.
bool RetryTask(t_Engine& engine, int64_t row);

// Reordering: only a pending task onto the place of another pending task.
// The row a drag from `from` over `hit` (-1: no row) would drop onto, or -1.
int32_t ReorderTarget(const t_Engine& engine, int32_t from, int32_t hit);
// The same over a copy of the queue a front-end shows: `count` rows, the
// state of each given by `state_at`.
using t_StateAt = std::function<t_TaskState(size_t row)>;
int32_t ReorderTarget(size_t count, const t_StateAt& state_at, int32_t from, int32_t hit);
// Moving down shows the mark after the target row, moving up before it.
inline bool MarkAfterTarget(int32_t from, int32_t target) {
  return static_cast<uint32_t>(from) < static_cast<uint32_t>(target);
}
// Moves task `from` so that it ends at index `to`; false, changing nothing,
// unless both are pending tasks and differ.
bool MoveTask(t_Engine& engine, int32_t from, int32_t to);

// The task menu's pop-ups.
enum class t_TaskMenu : int8_t {
  None = -1,      // empty queue: no menu at all
  Queued = 0,     // pending, paused or processing
  Done = 1,
  Failed = 2,
  EmptyArea = 3,  // no task under the click
};
t_TaskMenu TaskMenuFor(const t_Engine& engine, int64_t row);
t_TaskMenu TaskMenuFor(size_t count, const t_StateAt& state_at, int64_t row);

// What a double click on a task does, by the keys held (Ctrl wins).
enum class t_RowAction : uint8_t { PlayResult, PlaySource, OpenContainingFolder };
t_RowAction DoubleClickAction(bool control_held, bool alt_held);

// The file to play as the result: only a done task has one.
std::optional<std::wstring> ResultToPlay(const t_Task& task);
// The file the containing folder opens with selected: the result of a done
// task while it exists, else the source.
std::wstring FileToSelect(const t_Task& task);
// The parameters that open a folder with the file selected: /select,"path".
std::wstring SelectParameters(const std::wstring& path);
