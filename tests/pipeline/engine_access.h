// SPDX-License-Identifier: GPL-2.0-or-later
// Tests' set-up of an engine's queue: tasks put in the states a test needs
// without running them, and the running task named by hand. Only set-up goes
// through here; what a test checks it reads through the engine's own view.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pipeline/engine.h"

struct t_EngineTestAccess {
  static std::vector<t_Task>& Tasks(t_Engine& engine) { return engine.tasks_; }
  // Appends `task` (made with one of the engine's presets) at the end.
  static void Add(t_Engine& engine, t_Task task) { engine.Add(std::move(task)); }
  // Preset `index` to be changed in place (its fields, never the number of
  // presets, so that the tasks' references hold).
  static t_Preset& Preset(t_Engine& engine, size_t index) { return engine.presets_.at(index); }
  static void SetQueueStarted(t_Engine& engine, bool started) { engine.queue_started_ = started; }
  // The pause alone, without the step and the freezing or thawing of the
  // running tools that TogglePause adds: for tests of what a paused tick does.
  static void SetPaused(t_Engine& engine, bool paused) { engine.paused_ = paused; }
  // Every pipeline, the first one first: a test sets its stages on each.
  static std::vector<t_Pipeline*> Pipelines(t_Engine& engine) {
    std::vector<t_Pipeline*> all;
    for (const std::unique_ptr<t_Pipeline>& p : engine.pipelines_) all.push_back(p.get());
    return all;
  }
  // The first pipeline (the only one with one job).
  static t_Pipeline& FirstPipeline(t_Engine& engine) { return *engine.pipelines_.front(); }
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
  t_EngineTestAccess::FirstPipeline(engine).Start(index < 0 ? 0 : engine.Tasks().at(static_cast<size_t>(index)).serial);
}

// The first pipeline, whose stages a test replaces or looks into.
inline t_Pipeline& FirstPipeline(t_Engine& engine) { return t_EngineTestAccess::FirstPipeline(engine); }

// Preset `index` of the engine, to be changed in place.
inline t_Preset& PresetToSet(t_Engine& engine, size_t index) { return t_EngineTestAccess::Preset(engine, index); }

// Ticks every preset.
inline void TickAllPresets(t_Engine& engine) {
  for (size_t i = 0; i < engine.Presets().size(); ++i) engine.SetPresetOn(i, true);
}

// The index of the first preset named `name`; fails the test without one.
inline size_t PresetIndex(const t_Engine& engine, const std::wstring& name) {
  for (size_t i = 0; i < engine.Presets().size(); ++i) {
    if (engine.Presets()[i].name == name) return i;
  }
  ADD_FAILURE() << "no preset named " << std::string(name.begin(), name.end());
  return engine.Presets().size();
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
