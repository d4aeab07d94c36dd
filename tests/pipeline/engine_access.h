// SPDX-License-Identifier: GPL-2.0-or-later
// Tests' set-up of an engine's queue: tasks put in the states a test needs
// without running them, and the running task named by hand. Only set-up goes
// through here; what a test checks it reads through the engine's own view.
#pragma once
#include <cstdint>
#include <vector>

#include "pipeline/engine.h"

struct t_EngineTestAccess {
  static std::vector<t_Task>& Tasks(t_Engine& engine) { return engine.tasks_; }
  static void SetQueueStarted(t_Engine& engine, bool started) { engine.queue_started_ = started; }
  // Every pipeline, the first one first: a test sets its stages on each.
  static std::vector<t_Pipeline*> Pipelines(t_Engine& engine) { return engine.Pipelines(); }
};

namespace ke_test {

// Task `index` of the queue, to be changed.
inline t_Task& TaskToSet(t_Engine& engine, size_t index) { return t_EngineTestAccess::Tasks(engine).at(index); }

// Puts task `index` in `state` with `progress`.
inline void SetTask(t_Engine& engine, size_t index, t_TaskState state, uint8_t progress) {
  t_Task& task = TaskToSet(engine, index);
  task.state = state;
  task.progress = progress;
}

// Makes task `index` the one the pipeline works on, as if it had been picked
// (and, in a state other than pending, run) there; -1: none, as if the
// running task had ended.
inline void SetRunning(t_Engine& engine, int64_t index) {
  engine.pipeline.Start(index < 0 ? 0 : engine.Tasks().at(static_cast<size_t>(index)).serial);
}

inline void SetQueueStarted(t_Engine& engine, bool started) { t_EngineTestAccess::SetQueueStarted(engine, started); }

// The first running task, null when none.
inline const t_Task* RunningTask(const t_Engine& engine) {
  const std::vector<uint64_t> running = engine.RunningSerials();
  if (running.empty()) return nullptr;
  const size_t index = engine.IndexOf(running.front());
  return index < engine.Tasks().size() ? &engine.Tasks()[index] : nullptr;
}

// Removes task `index` through the engine.
inline size_t RemoveAt(t_Engine& engine, size_t index) { return engine.Remove({engine.Tasks().at(index).serial}); }

}  // namespace ke_test
