#include "pipeline/engine.h"

#include <algorithm>

#include "intake/sources.h"

t_Engine::t_Engine(std::vector<t_Preset> loaded_presets, bool use_file_operation)
    : presets(std::move(loaded_presets)),
      pipeline(t_PipelineContext{[this] { return paused; },
                                 [this](uint64_t serial) { return FindTask(serial); }, use_file_operation}) {}

t_Task* t_Engine::FindTask(uint64_t serial) {
  const size_t index = IndexOf(serial);
  return index < tasks_.size() ? &tasks_[index] : nullptr;
}

size_t t_Engine::IndexOf(uint64_t serial) const {
  for (size_t i = 0; i < tasks_.size(); ++i) {
    if (tasks_[i].serial == serial) return i;
  }
  return tasks_.size();
}

std::vector<uint64_t> t_Engine::RunningSerials() const {
  std::vector<uint64_t> serials;
  if (pipeline.TaskSerial() != 0) serials.push_back(pipeline.TaskSerial());
  return serials;
}

bool t_Engine::IsRunning(uint64_t serial) const { return serial != 0 && pipeline.TaskSerial() == serial; }

void t_Engine::SchedulerTick() {
  // A paused queue moves no task on; the workspace of one that has ended
  // still goes.
  if (paused && !pipeline.Releasing()) return;
  if (!pipeline.Idle()) {
    // A step of the running task, or of removing the workspace of one that
    // has ended.
    const uint64_t serial = pipeline.TaskSerial();
    pipeline.RunStage();
    if (events) {
      if (serial != 0) events->TaskChanged(serial);
      events->RefreshTitle();
    }
    return;
  }
  for (const t_Task& task : tasks_) {
    if (task.state == t_TaskState::Pending) {
      queue_started_ = true;
      pipeline.Start(task.serial);
      return;  // its first stage runs at the next tick
    }
  }
  if (queue_started_) AfterQueue();
}

void t_Engine::AfterQueue() {
  queue_started_ = false;
  if (events) events->AfterQueue();
}

void t_Engine::TogglePause() {
  paused = !paused;
  if (pipeline.ActiveTask() == nullptr) return;
  if (paused) {
    // One more step first: a tool that has just ended is collected, and a
    // tool that the step starts is frozen at once.
    pipeline.RunStage();
    t_Task* task = pipeline.ActiveTask();
    if (task != nullptr && pipeline.child.Exists()) {
      pipeline.SuspendChild(true);
      task->state = t_TaskState::Paused;
    }
  } else {
    if (pipeline.child.Exists()) {
      pipeline.SuspendChild(false);
      pipeline.ActiveTask()->state = t_TaskState::Processing;
    }
    pipeline.RunStage();
  }
}

size_t t_Engine::EnqueueSource(const std::wstring& source_path) {
  size_t added = 0;
  for (const t_Preset& preset : presets) {
    if (!preset.on) continue;
    tasks_.emplace_back(preset, source_path);
    ++added;
  }
  return added;
}

size_t t_Engine::EnqueuePaths(const std::vector<std::wstring>& paths) {
  size_t added = 0;
  for (const std::wstring& source : ExpandPaths(paths)) added += EnqueueSource(source);
  return added;
}

void t_Engine::Add(t_Task task) { tasks_.push_back(std::move(task)); }

bool t_Engine::Retry(uint64_t serial) {
  const size_t index = IndexOf(serial);
  if (index >= tasks_.size()) return false;
  Add(tasks_[index].RetryCopy());
  return true;
}

bool t_Engine::HasWork() const {
  if (!pipeline.Idle()) return true;
  for (const t_Task& task : tasks_) {
    if (task.state == t_TaskState::Pending) return true;
  }
  return false;
}

size_t t_Engine::Remove(const std::vector<uint64_t>& serials) {
  const auto listed = [&serials](uint64_t serial) {
    return std::find(serials.begin(), serials.end(), serial) != serials.end();
  };
  if (pipeline.TaskSerial() != 0 && listed(pipeline.TaskSerial())) {
    pipeline.Abort();
    queue_started_ = false;
  }
  const size_t before = tasks_.size();
  tasks_.erase(std::remove_if(tasks_.begin(), tasks_.end(), [&](const t_Task& task) { return listed(task.serial); }),
               tasks_.end());
  return before - tasks_.size();
}

void t_Engine::Clear() {
  pipeline.Abort();
  queue_started_ = false;
  tasks_.clear();
}

bool t_Engine::MovePending(size_t from, size_t to) {
  if (from >= tasks_.size() || to >= tasks_.size() || from == to) return false;
  if (tasks_[from].state != t_TaskState::Pending || tasks_[to].state != t_TaskState::Pending) return false;
  // A task picked and not yet prepared is pending, and so may be moved or
  // moved onto: its place keeps the turn.
  size_t picked = tasks_.size();
  if (const t_Task* task = pipeline.ActiveTask(); task != nullptr && task->state == t_TaskState::Pending)
    picked = IndexOf(task->serial);
  const auto begin = tasks_.begin();
  const auto first = static_cast<std::ptrdiff_t>(std::min(from, to));
  const auto last = static_cast<std::ptrdiff_t>(std::max(from, to));
  if (from < to) {
    std::rotate(begin + first, begin + first + 1, begin + last + 1);
  } else {
    std::rotate(begin + first, begin + last, begin + last + 1);
  }
  if (picked < tasks_.size()) pipeline.Start(tasks_[picked].serial);
  return true;
}

void t_Engine::StopRunning() {
  pipeline.Abort();
  pipeline.FinishRelease();
}
