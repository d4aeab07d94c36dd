// Drive: the engine run by a front-end that owns its loop. Steps that do not
// wait run back to back; the waits themselves are the runner's (process/),
// which sleep in the system until something happens.
#include <algorithm>
#include <thread>

#include "pipeline/engine.h"
#include "process/child_process.h"
#include "process/wake_source.h"

namespace {

using t_Clock = std::chrono::steady_clock;
using mox::process::t_WakeReason;

std::chrono::milliseconds Until(t_Clock::time_point when, t_Clock::time_point now) {
  return std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(when - now));
}

// What a step can change when it moves the queue on.
struct t_StepMark {
  uint64_t active = 0;
  uint64_t stage_serial = 0;
  bool tool = false;
  uint8_t pass = 0;
  bool queue_started = false;
  bool operator==(const t_StepMark& other) const {
    return active == other.active && stage_serial == other.stage_serial && tool == other.tool &&
           pass == other.pass && queue_started == other.queue_started;
  }
};

t_StepMark MarkOf(const t_Engine& engine) {
  const t_Pipeline& p = engine.pipeline;
  return {p.TaskSerial(), p.stage_serial, p.child.Exists(), p.pass_counter, engine.QueueStarted()};
}

}  // namespace

void t_Engine::RunReadySteps(t_Clock::time_point deadline) {
  for (;;) {
    const t_StepMark before = MarkOf(*this);
    SchedulerTick();
    if (paused) return;
    if (pipeline.child.Exists() && pipeline.child.Poll() == mox::process::t_WaitResult::Running) return;
    if (MarkOf(*this) == before) return;
    // A chain that never waits still hands control back at the deadline.
    if (t_Clock::now() >= deadline) return;
  }
}

t_DriveResult t_Engine::Drive(t_Clock::time_point deadline, const mox::process::t_WakeSource* wake) {
  for (;;) {
    if (!paused || pipeline.Releasing()) RunReadySteps(deadline);
    if (!HasWork() && !queue_started_) return t_DriveResult::NoWork;
    const t_Clock::time_point now = t_Clock::now();
    if (now >= deadline) return t_DriveResult::Deadline;

    t_WakeReason reason;
    if (!paused && pipeline.child.Exists() && pipeline.child.Poll() == mox::process::t_WaitResult::Running) {
      // The tool's end and a wake-up are always watched; its output only once
      // the last read is progress_interval old.
      const bool watch_output = now >= next_progress_read_;
      const t_Clock::time_point until = watch_output ? deadline : std::min(deadline, next_progress_read_);
      reason = pipeline.child.Wait(Until(until, now), watch_output, wake);
    } else {
      // Paused: nothing happens until the front-end says so. Otherwise a
      // stage waits on something other than a running tool (or left an ended
      // one uncollected): look again shortly rather than spin.
      const bool frozen = paused && !pipeline.Releasing();
      const t_Clock::time_point until = frozen ? deadline : std::min(deadline, now + progress_interval);
      if (wake != nullptr) {
        reason = wake->Wait(Until(until, now)) ? t_WakeReason::Notified : t_WakeReason::TimedOut;
      } else {
        std::this_thread::sleep_until(until);
        reason = t_WakeReason::TimedOut;
      }
    }
    ++wake_ups;
    if (reason == t_WakeReason::Notified) {
      wake->Take();
      return t_DriveResult::Woken;
    }
    if (reason == t_WakeReason::Output) next_progress_read_ = t_Clock::now() + progress_interval;
    // A wait that fails returns at once; pause so that a failing one cannot spin.
    if (reason == t_WakeReason::Failed) std::this_thread::sleep_for(progress_interval);
  }
}
