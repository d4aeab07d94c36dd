// SPDX-License-Identifier: GPL-2.0-or-later
// The encoding engine: the presets, the task queue and its pipelines (one for
// each task worked on at once), and two ways to run it: the scheduler tick
// that a window's 200 ms timer calls (one step per tick), and Drive for a
// front-end that owns its loop (steps back to back, sleeping only while
// something outside is awaited). The engine knows nothing of windows or
// terminals.
//
// What a front-end may do is all in t_Engine's public part. It hears of
// changes through the t_EngineEvents it names when it makes the engine, and
// reads the presets, the queue and the pause through the const views. It
// changes them only through the operations, each of which applies the rules
// about a running task itself: ticking a preset, enqueueing (or restoring a
// kept queue), retrying, removing, moving a pending task, pausing. A task is
// named by its serial in every call; a front-end turns the row the user acted
// on into a serial once, and keeps no row, index or pointer across calls
// (tasks move as the queue changes, and the presets, which every task refers
// to, never change in number). Tests' set-up (tasks put in a state by hand,
// a pipeline's stages replaced) goes through t_EngineTestAccess
// (tests/pipeline/engine_access.h).
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "intake/sources.h"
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
  // The row of the task with `serial` changed (after each of its stage steps).
  virtual void TaskChanged(uint64_t /*serial*/) {}
  // The title and the progress shown for the whole queue may have changed.
  virtual void RefreshTitle() {}
  // The queue ran dry after having run: the after-queue action.
  virtual void AfterQueue() {}
};

// How a front-end wants the engine to work; the defaults are the window's.
struct t_EngineOptions {
  // Workspaces are removed by the shell's file operation, as the Windows
  // front-end decides (Windows 7 and later).
  bool use_file_operation = false;
  // Where workspaces are made: empty for beside each source; else a folder
  // (ending with the separator) on any file system.
  std::wstring workspace_root;
  // Tasks whose result is already a complete MP4 file newer than the source
  // are passed over as already done.
  bool skip_done = false;
  // How many encoders run at once (from 1 to kMaxJobs): each task's encoder
  // passes count against it, the rest of its work does not.
  size_t jobs = 1;
  // How many tasks are worked on at once, each in a workspace of its own
  // (from jobs to kMaxJobs; 0: as many as jobs). More than jobs lets the
  // stages around the encoder (the workspace, the probe, the sound, the
  // multiplexing) of some tasks run while others encode.
  size_t tasks = 0;
};

// Why a restored task had failed: what t_Task keeps of a failure.
struct t_TaskFailure {
  t_TaskError code = t_TaskError::None;
  uint32_t detail = 0;
  std::wstring path;
  std::wstring found;
};

// The engine owns the presets and the queue: front-ends read them through
// Presets() and Tasks() and change them only through the operations below.
class t_Engine {
 public:
  // `events` (may be null) hears of every step for as long as the engine
  // lives; the engine calls it only from its operations, never from its
  // destructor. `use_file_operation`: workspaces are removed by the shell's
  // file operation, as the Windows front-end decides (Windows 7 and later).
  explicit t_Engine(std::vector<t_Preset> presets, bool use_file_operation = false, t_EngineEvents* events = nullptr);
  t_Engine(std::vector<t_Preset> presets, const t_EngineOptions& options, t_EngineEvents* events = nullptr);
  t_Engine(const t_Engine&) = delete;
  t_Engine& operator=(const t_Engine&) = delete;

  // The most tasks worked on at once: what one wait of the system can watch.
  static constexpr size_t kMaxJobs = 63;
  // How many tasks may be worked on at once.
  size_t Jobs() const { return pipelines_.size(); }
  // How many encoders may run at once (at most Jobs()).
  size_t Encoders() const { return encoders_; }

  // The presets, in the configuration's order; their number never changes.
  const std::vector<t_Preset>& Presets() const { return presets_; }
  // Ticks or unticks preset `index`: the sources added from then on get a
  // task of it or not. False, changing nothing, when there is no such preset.
  bool SetPresetOn(size_t index, bool on);

  // The timer's work: one stage step of each running task, or picking the
  // next pending task for each idle slot (its first stage runs at the next
  // tick), or (once each time the queue runs dry) the after-queue action.
  void SchedulerTick();

  // Runs the queue until it has no more work, `wake` (may be null) is
  // notified, or `deadline` passes. Steps that move on without waiting run
  // back to back: picking a task, a stage that names its successor and starts
  // no tool, collecting a tool that has ended. While a tool runs the call
  // sleeps until the tool ends, writes output (looked at no more often than
  // every kProgressInterval, so that the progress is read as the window's
  // timer reads it), `wake` is notified or the deadline passes. A paused queue
  // sleeps until `wake` or the deadline; a stage that waits on something other
  // than a tool is stepped again every kProgressInterval. The front-end
  // hears of every step through its events, as with the tick.
  t_DriveResult Drive(std::chrono::steady_clock::time_point deadline, const mox::process::t_WakeSource* wake);
  // Drive's pace for reading the encoder's progress and for stepping a stage
  // that waits on no tool.
  static constexpr std::chrono::milliseconds kProgressInterval{200};
  // How many times Drive's waits have returned: what a front-end's loop
  // costs, counted rather than timed.
  uint64_t WakeUps() const { return wake_ups_; }

  // Whether the queue is paused: no task moves on, the running tools are
  // frozen.
  bool Paused() const { return paused_; }
  // Pauses or resumes the queue, freezing or thawing the running tools.
  void TogglePause();

  // The queue in its order, read only.
  const std::vector<t_Task>& Tasks() const { return tasks_; }
  // Where the task with `serial` stands in Tasks(); Tasks().size() when the
  // queue does not hold it.
  size_t IndexOf(uint64_t serial) const;
  // The task with `serial`; null when the queue does not hold it.
  const t_Task* Find(uint64_t serial) const;

  // The serials of the tasks being worked on, in queue order (a task picked
  // and not yet prepared is among them, still pending).
  std::vector<uint64_t> RunningSerials() const;
  bool IsRunning(uint64_t serial) const;
  bool AnyRunning() const;
  // The queue has run since it last ran dry or was cut short: the after-queue
  // action is armed.
  bool QueueStarted() const { return queue_started_; }
  // True while a task is running or pending, or a workspace is still being
  // removed: the queue still has work.
  bool HasWork() const;

  // Appends one task per ticked preset for the source; returns how many.
  size_t EnqueueSource(const std::wstring& source_path);
  // The common end of every way of adding sources: folders are searched,
  // files taken by extension, and each source enqueued in order. Returns the
  // number of tasks made. What the search could not look into (a folder that
  // cannot be listed, a path too long) goes to `unsearched` when given.
  size_t EnqueuePaths(const std::vector<std::wstring>& paths, std::vector<t_Unsearched>* unsearched = nullptr);
  // Appends a task of the first preset named `preset_name`, ticked or not,
  // as a front-end brings back a queue it kept: pending, or failed as
  // `failure` says when given. Returns its serial; 0, adding nothing, when
  // no preset has that name.
  uint64_t Restore(const std::wstring& preset_name, const std::wstring& source_path,
                   const t_TaskFailure* failure = nullptr);
  // Appends a fresh pending copy of the task with `serial`; false when the
  // queue does not hold it.
  bool Retry(uint64_t serial);
  // Removes the tasks with these serials. A running one among them is aborted
  // first (its tool terminated, its workspace removed) and the after-queue
  // action disarmed: the user cut the queue short. Returns how many went.
  size_t Remove(const std::vector<uint64_t>& serials);
  // Removes every task: the running one is aborted, the after-queue action
  // disarmed.
  void Clear();
  // Moves the pending task with serial `moved` to the place of the pending
  // task with serial `onto`, the tasks between shifting by one; false,
  // changing nothing, unless both are pending tasks of the queue and differ.
  // A task picked and not yet prepared keeps its place, and the pipeline then
  // prepares whichever task stands there: the first pending one in the new
  // order.
  bool MovePending(uint64_t moved, uint64_t onto);
  // Stops every running task for good, leaving it as it is: its tool
  // terminated, its workspace removed before this returns. For a front-end
  // that is about to end.
  void StopRunning();

 private:
  friend struct t_EngineTestAccess;  // tests' set-up (tests/pipeline/engine_access.h)

  void Add(t_Task task);
  // The queue ran dry: disarms the after-queue action and tells the front-end.
  void AfterQueue();
  t_Task* FindTask(uint64_t serial);
  t_PipelineContext MakeContext(const t_EngineOptions& options);
  // The first pending task that no pipeline has picked; null when none.
  const t_Task* NextPending() const;
  // Some pipeline is removing the workspace of a task that has ended.
  bool AnyReleasing() const;
  // Whether `holds(pipeline)` is true of some pipeline.
  template <class F>
  bool AnyPipeline(F&& holds) const;
  // SchedulerTick until a step starts or leaves a running tool, changes
  // nothing, or the deadline passes.
  void RunReadySteps(std::chrono::steady_clock::time_point deadline);
  // Whether `asking` may start its task's encoder: fewer encoders run than
  // allowed, and no task earlier in the queue waits for the free one.
  bool MayStartEncoder(const t_Pipeline& asking) const;

  // Tasks keep references to the presets: declared first so that they
  // outlive everything else.
  std::vector<t_Preset> presets_;
  std::vector<t_Task> tasks_;
  t_EngineEvents* const events_;
  bool paused_ = false;
  bool queue_started_ = false;
  size_t encoders_ = 1;
  uint64_t wake_ups_ = 0;
  // Before this the running tool's output is not watched (the last read was
  // less than kProgressInterval ago).
  std::chrono::steady_clock::time_point next_progress_read_{};
  // One pipeline for each task worked on at once. Declared last: destroyed
  // first, aborting the running tasks while the tasks still exist.
  std::vector<std::unique_ptr<t_Pipeline>> pipelines_;
};
