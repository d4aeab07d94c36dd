// SPDX-License-Identifier: GPL-2.0-or-later
#include "pipeline/engine.h"

#include <algorithm>

#include "intake/sources.h"

// Keeps the task list and moves its tasks through a fixed set of pipelines. SchedulerTick steps
// the pipelines at work, then gives pending tasks to those that were idle when it began; a tick
// that does neither after a start ends the run through AfterQueue. Pipelines are handed serials,
// not addresses, because removing and reordering shift tasks within the list, and they reach the
// engine through the callbacks of MakeContext.
t_Engine::t_Engine(std::vector<t_Preset> presets, bool use_file_operation, t_EngineEvents* events)
    : t_Engine(std::move(presets), t_EngineOptions{use_file_operation, std::wstring(), false, 1}, events) {}

t_Engine::t_Engine(std::vector<t_Preset> presets, const t_EngineOptions& options, t_EngineEvents* events)
    : presets_(std::move(presets)), events_(events) {
  // The encoder count is settled first because it is the lower bound for the pipelines: a tasks
  // option below jobs is raised to it.
  encoders_ = std::clamp<size_t>(options.jobs, 1, kMaxJobs);
  const size_t tasks = std::clamp<size_t>(options.tasks, encoders_, kMaxJobs);
  for (size_t i = 0; i < tasks; ++i) pipelines_.push_back(std::make_unique<t_Pipeline>(MakeContext(options)));
}

bool t_Engine::SetPresetOn(size_t index, bool on) {
  if (index >= presets_.size()) return false;
  presets_[index].on = on;
  return true;
}

t_PipelineContext t_Engine::MakeContext(const t_EngineOptions& options) {
  t_PipelineContext context;
  // The callbacks capture this, so the engine has to stay at one address while its pipelines use
  // them.
  context.paused = [this] { return paused_; };
  context.find_task = [this](uint64_t serial) { return FindTask(serial); };
  context.use_file_operation = options.use_file_operation;
  context.workspace_root = options.workspace_root;
  context.skip_done = options.skip_done;
  context.may_start_encoder = [this](const t_Pipeline& asking) { return MayStartEncoder(asking); };
  return context;
}

// With two encoders and one running, one is free: the first waiting task has none ahead and may
// start, while the second has one ahead and is refused.
bool t_Engine::MayStartEncoder(const t_Pipeline& asking) const {
  size_t running = 0;
  // Returning false keeps AnyPipeline going, which makes it a plain loop over the pipelines here
  // and below.
  AnyPipeline([&running](const t_Pipeline& p) {
    running += p.HoldsEncoder() ? 1 : 0;
    return false;
  });
  // Besides refusing early, this keeps the unsigned subtraction at the end from wrapping.
  if (running >= encoders_) return false;
  // The free encoders go to the waiting tasks in the queue's order.
  const size_t place = IndexOf(asking.TaskSerial());
  size_t ahead = 0;
  AnyPipeline([&](const t_Pipeline& p) {
    if (&p != &asking && p.WaitsForEncoder() && IndexOf(p.TaskSerial()) < place) ++ahead;
    return false;
  });
  return ahead < encoders_ - running;
}

// Gives null for an unknown serial. Look the task up again after the list changes rather than keep
// the pointer.
t_Task* t_Engine::FindTask(uint64_t serial) {
  const size_t index = IndexOf(serial);
  return index < tasks_.size() ? &tasks_[index] : nullptr;
}

const t_Task* t_Engine::Find(uint64_t serial) const {
  const size_t index = IndexOf(serial);
  return index < tasks_.size() ? &tasks_[index] : nullptr;
}

size_t t_Engine::IndexOf(uint64_t serial) const {
  for (size_t i = 0; i < tasks_.size(); ++i) {
    if (tasks_[i].serial == serial) return i;
  }
  // The list's size stands for "not found"; callers compare against it before they index.
  return tasks_.size();
}

std::vector<uint64_t> t_Engine::RunningSerials() const {
  std::vector<uint64_t> serials;
  // Walks the tasks, not the pipelines, so the serials come out in the queue's order.
  for (const t_Task& task : tasks_) {
    if (IsRunning(task.serial)) serials.push_back(task.serial);
  }
  return serials;
}

template <class F>
bool t_Engine::AnyPipeline(F&& holds) const {
  // Asked per task by NextPending and RunningSerials: no list is made.
  for (const std::unique_ptr<t_Pipeline>& p : pipelines_) {
    if (holds(*p)) return true;
  }
  return false;
}

bool t_Engine::IsRunning(uint64_t serial) const {
  // Zero is what a pipeline without a task reports, so it must not count as a match.
  return serial != 0 && AnyPipeline([serial](const t_Pipeline& p) { return p.TaskSerial() == serial; });
}

bool t_Engine::AnyRunning() const {
  return AnyPipeline([](const t_Pipeline& p) { return p.TaskSerial() != 0; });
}

bool t_Engine::AnyReleasing() const {
  return AnyPipeline([](const t_Pipeline& p) { return p.Releasing(); });
}

const t_Task* t_Engine::NextPending() const {
  for (const t_Task& task : tasks_) {
    // A picked task stays pending until it is prepared. Without the second test, two idle
    // pipelines could be given the same task in one tick.
    if (task.state == t_TaskState::Pending && !IsRunning(task.serial)) return &task;
  }
  return nullptr;
}

void t_Engine::SchedulerTick() {
  // Which pipelines were idle before this tick: a task picked now starts at
  // the next one, as does a task that waits for a pipeline ending its own.
  std::vector<bool> idle;
  for (const std::unique_ptr<t_Pipeline>& p : pipelines_) idle.push_back(p->Idle());
  bool stepped = false;
  for (const std::unique_ptr<t_Pipeline>& p : pipelines_) {
    if (p->Idle()) continue;
    // A paused queue moves no task on; the workspace of one that has ended
    // still goes.
    if (paused_ && !p->Releasing()) continue;
    // A step of the running task, or of removing the workspace of one that
    // has ended.
    const uint64_t serial = p->TaskSerial();
    // The serial is read before the step because the step may end the task, and its last change
    // must still be reported.
    p->RunStage();
    stepped = true;
    if (events_ != nullptr && serial != 0) events_->TaskChanged(serial);
  }
  if (stepped && events_ != nullptr) events_->RefreshTitle();
  if (paused_) return;
  bool busy = stepped;
  for (size_t i = 0; i < pipelines_.size(); ++i) {
    if (!idle[i]) {
      busy = true;
      continue;
    }
    const t_Task* next = NextPending();
    if (next == nullptr) break;
    queue_started_ = true;
    pipelines_[i]->Start(next->serial);  // its first stage runs at the next tick
    busy = true;
  }
  // A tick that steps the last task to its end still counts as busy, so the end is announced by a
  // later one that finds nothing to step or pick.
  if (!busy && queue_started_) AfterQueue();
}

void t_Engine::AfterQueue() {
  // Cleared before the event, so that a tick made from inside it cannot announce the same end
  // again.
  queue_started_ = false;
  if (events_ != nullptr) events_->AfterQueue();
}

void t_Engine::TogglePause() {
  paused_ = !paused_;
  for (const std::unique_ptr<t_Pipeline>& p : pipelines_) {
    if (p->ActiveTask() == nullptr) continue;
    if (paused_) {
      // One more step first: a tool that has just ended is collected, and a
      // tool that the step starts is frozen at once.
      p->RunStage();
      t_Task* task = p->ActiveTask();
      if (task != nullptr && p->AnyToolExists()) {
        p->SuspendChild(true);
        task->state = t_TaskState::Paused;
      }
    } else {
      if (p->AnyToolExists()) {
        p->SuspendChild(false);
        p->ActiveTask()->state = t_TaskState::Processing;
      }
      p->RunStage();
    }
  }
}

// Adds one task for each preset that is on, so three such presets make three tasks of one source,
// and none makes zero.
size_t t_Engine::EnqueueSource(const std::wstring& source_path) {
  size_t added = 0;
  for (const t_Preset& preset : presets_) {
    if (!preset.on) continue;
    tasks_.emplace_back(preset, source_path);
    ++added;
  }
  return added;
}

size_t t_Engine::EnqueuePaths(const std::vector<std::wstring>& paths, std::vector<t_Unsearched>* unsearched) {
  std::vector<t_Unsearched> not_searched;
  size_t added = 0;
  for (const std::wstring& source : ExpandPaths(paths, not_searched)) added += EnqueueSource(source);
  if (unsearched != nullptr) *unsearched = std::move(not_searched);
  return added;
}

void t_Engine::Add(t_Task task) { tasks_.push_back(std::move(task)); }

// Takes the first preset of that name, whether it is on or not, and returns 0 without adding
// anything when there is none. Without a failure the task is left as its constructor made it.
uint64_t t_Engine::Restore(const std::wstring& preset_name, const std::wstring& source_path,
                           const t_TaskFailure* failure) {
  const auto preset = std::find_if(presets_.begin(), presets_.end(),
                                   [&preset_name](const t_Preset& p) { return p.name == preset_name; });
  if (preset == presets_.end()) return 0;
  t_Task task(*preset, source_path);
  if (failure != nullptr) {
    task.state = t_TaskState::Error;
    task.error_code = failure->code;
    task.error_detail = failure->detail;
    task.error_path = failure->path;
    task.error_found = failure->found;
  }
  // Copied out before the task is moved from.
  const uint64_t serial = task.serial;
  Add(std::move(task));
  return serial;
}

bool t_Engine::Retry(uint64_t serial) {
  const size_t index = IndexOf(serial);
  if (index >= tasks_.size()) return false;
  // The copy goes to the end of the list and the old entry stays. Add takes it by value, so it is
  // complete before the list grows.
  Add(tasks_[index].RetryCopy());
  return true;
}

bool t_Engine::HasWork() const {
  // A pipeline still removing a workspace is not idle, so it counts as work even with no task
  // left.
  if (AnyPipeline([](const t_Pipeline& p) { return !p.Idle(); })) return true;
  for (const t_Task& task : tasks_) {
    if (task.state == t_TaskState::Pending) return true;
  }
  return false;
}

size_t t_Engine::Remove(const std::vector<uint64_t>& serials) {
  const auto listed = [&serials](uint64_t serial) {
    return std::find(serials.begin(), serials.end(), serial) != serials.end();
  };
  for (const std::unique_ptr<t_Pipeline>& p : pipelines_) {
    if (p->TaskSerial() != 0 && listed(p->TaskSerial())) {
      // Aborted before the erase below, so that no pipeline is left working on a task that has
      // gone.
      p->Abort();
      // With the flag cleared, AfterQueue is not called unless another task is picked first.
      queue_started_ = false;
    }
  }
  const size_t before = tasks_.size();
  tasks_.erase(std::remove_if(tasks_.begin(), tasks_.end(), [&](const t_Task& task) { return listed(task.serial); }),
               tasks_.end());
  // Counts the tasks erased: unknown serials add nothing, and one listed twice counts once.
  return before - tasks_.size();
}

void t_Engine::Clear() {
  for (const std::unique_ptr<t_Pipeline>& p : pipelines_) p->Abort();
  queue_started_ = false;
  tasks_.clear();
}

bool t_Engine::MovePending(uint64_t moved, uint64_t onto) {
  const size_t from = IndexOf(moved), to = IndexOf(onto);
  if (from >= tasks_.size() || to >= tasks_.size() || from == to) return false;
  if (tasks_[from].state != t_TaskState::Pending || tasks_[to].state != t_TaskState::Pending) return false;
  // A task picked and not yet prepared is pending, and so may be moved or
  // moved onto: its place keeps the turn.
  std::vector<size_t> picked(pipelines_.size(), tasks_.size());
  for (size_t i = 0; i < pipelines_.size(); ++i) {
    if (const t_Task* task = pipelines_[i]->ActiveTask(); task != nullptr && task->state == t_TaskState::Pending)
      picked[i] = IndexOf(task->serial);
  }
  const auto begin = tasks_.begin();
  const auto first = static_cast<std::ptrdiff_t>(std::min(from, to));
  const auto last = static_cast<std::ptrdiff_t>(std::max(from, to));
  // The moved task takes the other's place and those between shift by one: in A B C D, moving B
  // onto D gives A C D B, and moving D onto B gives A D B C.
  if (from < to) {
    std::rotate(begin + first, begin + first + 1, begin + last + 1);
  } else {
    std::rotate(begin + first, begin + last, begin + last + 1);
  }
  for (size_t i = 0; i < pipelines_.size(); ++i) {
    // Restarts the pipeline with whichever task now stands at the picked index. If A was picked at
    // 0 and C is moved onto it, C becomes the pipeline's task and A waits again.
    if (picked[i] < tasks_.size()) pipelines_[i]->Start(tasks_[picked[i]].serial);
  }
  return true;
}

void t_Engine::StopRunning() {
  // All pipelines are aborted before the first release is finished. Unlike Clear, this leaves the
  // tasks in the list.
  for (const std::unique_ptr<t_Pipeline>& p : pipelines_) p->Abort();
  for (const std::unique_ptr<t_Pipeline>& p : pipelines_) p->FinishRelease();
}
