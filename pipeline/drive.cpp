// SPDX-License-Identifier: GPL-2.0-or-later
// Drive: the engine run by a front-end that owns its loop. Steps that do not
// wait run back to back; the waits themselves are the runner's (process/),
// which sleep in the system until something happens.
#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "pipeline/engine.h"
#include "process/child_process.h"
#include "process/wake_source.h"

namespace {

using t_Clock = std::chrono::steady_clock;
using mox::process::t_WakeReason;

std::chrono::milliseconds Until(t_Clock::time_point when, t_Clock::time_point now) {
  return std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(when - now));
}

// What a step can change when it moves the queue on, for each pipeline.
struct t_StepMark {
  uint64_t active = 0;
  uint64_t stage_serial = 0;
  bool tool = false;
  bool sound_tool = false;
  uint8_t pass = 0;
  bool operator==(const t_StepMark& other) const {
    return active == other.active && stage_serial == other.stage_serial && tool == other.tool &&
           sound_tool == other.sound_tool && pass == other.pass;
  }
};

// Each tool of the pipeline that runs: its end or output is what to wait for.
void AddRunningTools(t_Pipeline& p, std::vector<mox::process::t_ChildProcess*>& tools) {
  for (mox::process::t_ChildProcess* tool : {&p.child, &p.sound_child}) {
    if (tool->Exists() && tool->Poll() == mox::process::t_WaitResult::Running) tools.push_back(tool);
  }
}

std::vector<t_StepMark> MarksOf(const std::vector<std::unique_ptr<t_Pipeline>>& pipelines) {
  std::vector<t_StepMark> marks;
  for (const std::unique_ptr<t_Pipeline>& p : pipelines)
    marks.push_back({p->TaskSerial(), p->stage_serial, p->child.Exists(), p->sound_child.Exists(), p->pass_counter});
  return marks;
}

}  // namespace

void t_Engine::RunReadySteps(t_Clock::time_point deadline) {
  for (;;) {
    const std::vector<t_StepMark> before = MarksOf(pipelines_);
    const bool started_before = queue_started_;
    SchedulerTick();
    if (paused_) return;
    // Every pipeline at work waits on its running tool, or on another's
    // encoder to end: nothing to step.
    bool all_wait_on_tools = false;
    for (const std::unique_ptr<t_Pipeline>& p : pipelines_) {
      if (p->Idle() || p->WaitsForEncoder()) continue;
      if (!p->WaitsOnTools()) {
        all_wait_on_tools = false;
        break;
      }
      all_wait_on_tools = true;
    }
    if (all_wait_on_tools) return;
    if (MarksOf(pipelines_) == before && queue_started_ == started_before) return;
    // A chain that never waits still hands control back at the deadline.
    if (t_Clock::now() >= deadline) return;
  }
}

t_DriveResult t_Engine::Drive(t_Clock::time_point deadline, const mox::process::t_WakeSource* wake) {
  for (;;) {
    if (!paused_ || AnyReleasing()) RunReadySteps(deadline);
    if (!HasWork() && !queue_started_) return t_DriveResult::NoWork;
    const t_Clock::time_point now = t_Clock::now();
    if (now >= deadline) return t_DriveResult::Deadline;

    // The running tools, and whether a pipeline at work waits on something
    // else (a stage stepped again shortly, a workspace still to go).
    std::vector<mox::process::t_ChildProcess*> tools;
    bool waits_otherwise = false;
    for (const std::unique_ptr<t_Pipeline>& p : pipelines_) {
      if (p->Idle()) continue;
      if (!paused_ && (p->WaitsOnTools() || p->WaitsForEncoder())) {
        // Its tools' ends and output; one waiting for an encoder goes on at
        // another's end, which the tools' wait sees, or at the end of a tool
        // on its sound's road.
        AddRunningTools(*p, tools);
      } else if (!paused_ || p->Releasing()) {
        waits_otherwise = true;
      }
    }
    t_WakeReason reason;
    if (!tools.empty()) {
      // The tools' ends and a wake-up are always watched; their output only
      // once the last read is kProgressInterval old.
      const bool watch_output = now >= next_progress_read_;
      t_Clock::time_point until = watch_output ? deadline : std::min(deadline, next_progress_read_);
      if (waits_otherwise) until = std::min(until, now + kProgressInterval);
      reason = mox::process::t_ChildProcess::WaitAny(tools.data(), tools.size(), Until(until, now), watch_output,
                                                     wake);
    } else {
      // Paused: nothing happens until the front-end says so. Otherwise a
      // stage waits on something other than a running tool (or left an ended
      // one uncollected): look again shortly rather than spin.
      const bool frozen = paused_ && !AnyReleasing();
      const t_Clock::time_point until = frozen ? deadline : std::min(deadline, now + kProgressInterval);
      if (wake != nullptr) {
        reason = wake->Wait(Until(until, now)) ? t_WakeReason::Notified : t_WakeReason::TimedOut;
      } else {
        std::this_thread::sleep_until(until);
        reason = t_WakeReason::TimedOut;
      }
    }
    ++wake_ups_;
    if (reason == t_WakeReason::Notified) {
      wake->Take();
      return t_DriveResult::Woken;
    }
    if (reason == t_WakeReason::Output) next_progress_read_ = t_Clock::now() + kProgressInterval;
    // A wait that fails returns at once; pause so that a failing one cannot spin.
    if (reason == t_WakeReason::Failed) std::this_thread::sleep_for(kProgressInterval);
  }
}
