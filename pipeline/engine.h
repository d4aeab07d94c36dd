// The encoding engine: the presets, the task queue and the one pipeline, and
// the scheduler that a front-end calls every 200 ms. The engine knows nothing
// of windows or terminals; a front-end hears of changes through t_EngineEvents
// and reads the queue itself.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pipeline/pipeline.h"
#include "pipeline/task.h"
#include "presets/preset.h"

class t_EngineEvents {
 public:
  virtual ~t_EngineEvents() = default;
  // The active task's row changed (after each stage step).
  virtual void TaskChanged(uint32_t /*index*/) {}
  // The title and the progress shown for the whole queue may have changed.
  virtual void RefreshTitle() {}
  // The queue ran dry after having run: the after-queue action.
  virtual void AfterQueue() {}
};

class t_Engine {
 public:
  explicit t_Engine(std::vector<t_Preset> loaded_presets);
  t_Engine(const t_Engine&) = delete;
  t_Engine& operator=(const t_Engine&) = delete;

  // The timer's work: one stage step of the active task, or picking the next
  // pending task, or (once each time the queue runs dry) the after-queue action.
  void SchedulerTick();

  // Clears queue_started and tells the front-end.
  void AfterQueue();

  // Flips `paused`, freezing or thawing the running tool.
  void TogglePause();

  // Appends one task per ticked preset for the source; returns how many.
  size_t EnqueueSource(const std::wstring& source_path);

  // The common end of every way of adding sources: folders are searched,
  // files taken by extension, and each source enqueued in order. Returns the
  // number of tasks made.
  size_t EnqueuePaths(const std::vector<std::wstring>& paths);

  // True while a task is active or pending: the queue still has work.
  bool HasWork() const;

  // Removes task `index`; the active task is aborted first (its tool
  // terminated, its workspace removed) and the after-queue action disarmed.
  void RemoveTask(uint32_t index);

  // After the task vector was changed, points the pipeline at the element at
  // active_index again (the vector may have moved its elements).
  void RepointActiveTask();

  t_Task* ActiveTask() { return pipeline.active_task; }

  // The presets never change in number after start-up, so tasks may keep
  // references to them; declared first so that they outlive everything else.
  std::vector<t_Preset> presets;
  std::vector<t_Task> tasks;
  uint32_t active_index = 0;
  bool paused = false;
  bool queue_started = false;
  // Windows 7 or later: selects the shell's file-operation object for
  // removing workspaces. Always false elsewhere.
  bool windows7_or_later = false;
  t_EngineEvents* events = nullptr;
  // Declared last: destroyed first, aborting the active task while the tasks
  // still exist.
  t_Pipeline pipeline{*this};
};
