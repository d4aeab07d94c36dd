// SPDX-License-Identifier: GPL-2.0-or-later
// What the taskbar button shows for the queue: the active task's progress,
// the paused colour while the queue is paused, and the picture of its
// pause/resume button. The decisions are made here; a front-end makes the
// calls it is told to.
#pragma once
#include <cstdint>
#include <optional>

class t_Engine;

enum class t_ProgressState { kNone, kNormal, kPaused };

// The calls one refresh asks for, in this order: the value first, then the
// state. Setting a value while no progress shows turns normal progress on by
// itself, so a new task needs no state call.
struct t_TaskbarUpdate {
  std::optional<uint32_t> value;  // completed out of 100
  std::optional<t_ProgressState> state;
  bool operator==(const t_TaskbarUpdate& other) const { return value == other.value && state == other.state; }
};

// Remembers what the button was last told, so that a state is set only when
// it changes.
class t_TaskbarProgress {
 public:
  // After every refresh of the queue's title. The paused and normal states
  // are only set while a task is active; without one the pause is still
  // remembered, so that the resume which follows sets nothing either.
  t_TaskbarUpdate Refresh(bool task_active, uint32_t progress, bool paused);
  t_TaskbarUpdate Refresh(const t_Engine& engine);
  // The queue ran dry: the progress goes, unless a refresh already took it.
  t_TaskbarUpdate QueueEnded();

  bool progress_shown = false;
  bool paused_shown = false;
};

// The side in pixels of the thumbnail button's pictures for the screen's
// resolution: 16, 20 or 24, the sizes a front-end carries pictures in.
int ThumbImageSize(int dots_per_inch);

// The picture the button shows: 0 the play picture (the queue is paused, a
// click resumes it), 1 the pause picture.
inline int ThumbPicture(bool paused) { return paused ? 0 : 1; }
