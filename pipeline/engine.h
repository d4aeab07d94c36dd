// The encoding engine: the presets, the task queue and the one pipeline, and
// two ways to run it: the scheduler tick that a window's 200 ms timer calls
// (one step per tick), and Drive for a front-end that owns its loop (steps
// back to back, sleeping only while something outside is awaited). The engine knows nothing
// of windows or terminals; a front-end hears of changes through t_EngineEvents
// and reads the queue itself.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "pipeline/pipeline.h"
#include "pipeline/task.h"
#include "presets/preset.h"

namespace mox::process {
class t_WakeSource;
}

// Why Drive returned.
enum class t_DriveResult {
  NoWork,    // no task is active or pending and the after-queue action has run
  Woken,     // the wake source was notified (and its notification taken)
  Deadline,  // the deadline passed
};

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

  // Runs the queue until it has no more work, `wake` (may be null) is
  // notified, or `deadline` passes. Steps that move on without waiting run
  // back to back: picking a task, a stage that names its successor and starts
  // no tool, collecting a tool that has ended. While a tool runs the call
  // sleeps until the tool ends, writes output (looked at no more often than
  // every `progress_interval`, so that the progress is read as the window's
  // timer reads it), `wake` is notified or the deadline passes. A paused queue
  // sleeps until `wake` or the deadline; a stage that waits on something other
  // than a tool is stepped again every `progress_interval`. The front-end
  // hears of every step through `events`, as with the tick.
  t_DriveResult Drive(std::chrono::steady_clock::time_point deadline, const mox::process::t_WakeSource* wake);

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
  // Drive's pace for reading the encoder's progress and for stepping a stage
  // that waits on no tool.
  std::chrono::milliseconds progress_interval{200};
  // How many times Drive's waits have returned: what a front-end's loop
  // costs, counted rather than timed.
  uint64_t wake_ups = 0;
  // Declared last: destroyed first, aborting the active task while the tasks
  // still exist.
  t_Pipeline pipeline{*this};

 private:
  // SchedulerTick until a step starts or leaves a running tool, changes
  // nothing, or the deadline passes.
  void RunReadySteps(std::chrono::steady_clock::time_point deadline);

  // Before this the running tool's output is not watched (the last read was
  // less than progress_interval ago).
  std::chrono::steady_clock::time_point next_progress_read_{};
};
