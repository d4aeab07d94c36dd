// SPDX-License-Identifier: GPL-2.0-or-later
#include "notify/taskbar_state.h"

#include "pipeline/engine.h"

// Compares the queue's state with two remembered flags and returns the calls that bring the button
// up to date. The overload for the engine feeds the first running task's figures to the plain one,
// and QueueEnded takes the progress away.
t_TaskbarUpdate t_TaskbarProgress::Refresh(bool task_active, uint32_t progress, bool paused) {
  t_TaskbarUpdate update;
  if (task_active) {
    update.value = progress > 100 ? 100 : progress;
    progress_shown = true;
  } else if (progress_shown) {
    update.state = t_ProgressState::kNone;
    progress_shown = false;
  }
  // Without an active task only the flag moves, so a kNone set above is not overwritten.
  if (paused && !paused_shown) {
    if (task_active) update.state = t_ProgressState::kPaused;
    paused_shown = true;
  } else if (!paused && paused_shown) {
    if (task_active) update.state = t_ProgressState::kNormal;
    paused_shown = false;
  }
  return update;
}

t_TaskbarUpdate t_TaskbarProgress::Refresh(const t_Engine& engine) {
  const std::vector<uint64_t> running = engine.RunningSerials();
  const size_t index = running.empty() ? engine.Tasks().size() : engine.IndexOf(running.front());
  const bool active = index < engine.Tasks().size();
  return Refresh(active, active ? engine.Tasks()[index].progress : 0u, engine.Paused());
}

t_TaskbarUpdate t_TaskbarProgress::QueueEnded() {
  t_TaskbarUpdate update;
  if (progress_shown) update.state = t_ProgressState::kNone;
  progress_shown = false;
  return update;
}

// Sixteen pixels at 96 dots per inch, scaled, then the nearest strip that
// is not larger (16, 20 or 24 pixels).
int ThumbImageSize(int dots_per_inch) {
  // Adding 48 rounds to nearest: 118 gives 1936 / 96 = 20, where cutting off would give 19 and so
  // the 16 strip.
  const int64_t scaled = (16 * static_cast<int64_t>(dots_per_inch) + 48) / 96;
  if (scaled >= 24) return 24;
  if (scaled >= 20) return 20;
  return 16;
}
