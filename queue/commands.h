// SPDX-License-Identifier: GPL-2.0-or-later
// The queue's commands as decisions over the engine, shared by every
// front-end: which tasks a removal takes and whether it must ask first,
// whether the queue still holds what a question asked about, where a pending
// task may be moved, and which menu a task's state calls for. The changes
// themselves are the engine's operations. Every task is named by its serial:
// a front-end turns the row the user acted on into a serial once, asks its
// questions and keeps its rows in step.
#pragma once
#include <cstdint>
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

// A planned removal of the tasks at [first, last) of the queue, or of all of
// them. It remembers the tasks it covers and the running tasks as they were
// when it was planned, so that after a question (during which the queue keeps
// running) it can tell whether it still stands for what the user was asked
// about.
struct t_Removal {
  bool all = false;
  size_t first = 0;
  size_t last = 0;
  t_Question question = t_Question::None;
  std::vector<uint64_t> covered;  // serials of the tasks in the range, in order
  std::vector<uint64_t> running;  // serials of the running tasks

  bool Empty() const { return first == last; }
};

// The removal that `command` on the task with `serial` (0: no task, as for a
// click beside the tasks) stands for; Empty() when it does nothing. A task
// the queue no longer holds takes nothing.
t_Removal PlanRemoval(const t_Engine& engine, t_RemoveCommand command, uint64_t serial);

// Whether the queue still holds the tasks the removal covers at the same
// places, and the same tasks are running (none, when none were): only then
// may an answered question be acted upon.
bool StillStands(const t_Engine& engine, const t_Removal& removal);

// Carries the removal out through the engine (t_Engine::Remove or Clear,
// which abort a running task inside and disarm the after-queue action).
// Returns false, changing nothing, when the removal no longer stands.
bool CarryOut(t_Engine& engine, const t_Removal& removal);

// Reordering: only a pending task onto the place of another pending task
// (t_Engine::MovePending carries it out).
inline bool MayMoveOnto(t_TaskState moved, t_TaskState onto) {
  return moved == t_TaskState::Pending && onto == t_TaskState::Pending;
}
// The task a drag of the task `moved` over the task `hit` (0: no task) would
// drop onto: `hit`, or 0 when it may not.
uint64_t ReorderTarget(const t_Engine& engine, uint64_t moved, uint64_t hit);
// Moving down shows the mark after the target, moving up before it.
bool MarkAfterTarget(const t_Engine& engine, uint64_t moved, uint64_t target);

// The task menu's pop-ups.
enum class t_TaskMenu : int8_t {
  None = -1,      // empty queue: no menu at all
  Queued = 0,     // pending, paused or processing
  Done = 1,
  Failed = 2,
  EmptyArea = 3,  // no task under the click
};
// The menu for a click on the task with `serial` (0: no task).
t_TaskMenu TaskMenuFor(const t_Engine& engine, uint64_t serial);
// The same over a copy of the queue a front-end shows: `count` tasks, and
// the state of the one under the click (none: no task there).
t_TaskMenu TaskMenuFor(size_t count, std::optional<t_TaskState> state);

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
