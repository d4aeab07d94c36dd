#include "pipeline/engine.h"

#include "intake/sources.h"
#include "sys/windows_version.h"

t_Engine::t_Engine(std::vector<t_Preset> loaded_presets)
    : presets(std::move(loaded_presets)), windows7_or_later(mox::sys::Windows7OrLater()) {}

void t_Engine::SchedulerTick() {
  if (paused) return;
  if (pipeline.active_task != nullptr) {
    pipeline.RunStage();
    if (events) {
      events->TaskChanged(active_index);
      events->RefreshTitle();
    }
    return;
  }
  for (size_t i = 0; i < tasks.size(); ++i) {
    if (tasks[i].state == t_TaskState::Pending) {
      queue_started = true;
      pipeline.active_task = &tasks[i];
      active_index = static_cast<uint32_t>(i);
      return;  // its first stage runs at the next tick
    }
  }
  if (queue_started) AfterQueue();
}

void t_Engine::AfterQueue() {
  queue_started = false;
  if (events) events->AfterQueue();
}

void t_Engine::TogglePause() {
  paused = !paused;
  t_Task* task = pipeline.active_task;
  if (task == nullptr) return;
  if (paused) {
    // One more step first: a tool that has just ended is collected, and a
    // tool that the step starts is frozen at once.
    pipeline.RunStage();
    task = pipeline.active_task;
    if (task != nullptr && pipeline.child.Exists()) {
      pipeline.SuspendChild(true);
      task->state = t_TaskState::Paused;
    }
  } else {
    if (pipeline.child.Exists()) {
      pipeline.SuspendChild(false);
      task->state = t_TaskState::Processing;
    }
    pipeline.RunStage();
  }
}

size_t t_Engine::EnqueueSource(const std::wstring& source_path) {
  size_t added = 0;
  for (const t_Preset& preset : presets) {
    if (!preset.on) continue;
    tasks.emplace_back(preset, source_path);
    ++added;
  }
  RepointActiveTask();
  return added;
}

size_t t_Engine::EnqueuePaths(const std::vector<std::wstring>& paths) {
  size_t added = 0;
  for (const std::wstring& source : ExpandPaths(paths)) added += EnqueueSource(source);
  return added;
}

bool t_Engine::HasWork() const {
  if (pipeline.active_task != nullptr) return true;
  for (const t_Task& task : tasks) {
    if (task.state == t_TaskState::Pending) return true;
  }
  return false;
}

void t_Engine::RemoveTask(uint32_t index) {
  if (index >= tasks.size()) return;
  if (pipeline.active_task != nullptr && index == active_index) {
    pipeline.Abort();
    queue_started = false;
  }
  tasks.erase(tasks.begin() + index);
  if (pipeline.active_task != nullptr && index < active_index) --active_index;
  RepointActiveTask();
}

void t_Engine::RepointActiveTask() {
  if (pipeline.active_task != nullptr) pipeline.active_task = &tasks[active_index];
}
