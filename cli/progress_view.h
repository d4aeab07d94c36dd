// SPDX-License-Identifier: GPL-2.0-or-later
// How the headless front-end shows the queue: on a terminal a live line for
// each running task (bar, stage, elapsed time and estimates, the encoder's own
// text) and, with several at once, one line for the queue, redrawn in place
// and cut to the terminal's width; elsewhere (a log, a pipe) one line for each
// stage a task enters, and one when it ends, with the time it took.
#pragma once
#include <chrono>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pipeline/engine.h"

class t_ProgressView : public t_EngineEvents {
 public:
  explicit t_ProgressView(bool terminal);

  // Shows the run of `engine` from now on: one job at a time, the first
  // task's time runs from here. Until then the view shows nothing.
  void Show(const t_Engine& engine);

  // The engine's step notices: every step is shown as it happens.
  void TaskChanged(uint64_t serial) override;

  // Shows what changed since the last call (and, on a terminal, redraws the
  // live line with the time so far).
  void Update();
  // The terminal's width in columns (0: unknown); the live line is redrawn.
  void SetColumns(size_t columns);
  void Paused();
  void Interrupted();
  // The results, after the queue has run dry.
  void Summary();

 private:
  using t_Clock = std::chrono::steady_clock;

  // "[3/10] clip_fast.mp4": the task's place in the queue as it stands now,
  // and its result's name.
  std::wstring Label(const t_Task& task) const;
  void Finished(const t_Task& task);
  // The live line of `task`, and the queue's line.
  std::wstring LiveLine(const t_Task& task, bool with_queue_estimate) const;
  std::wstring QueueLine() const;
  // Draws the live area anew (one line per running task; the queue's line
  // when several tasks run at once), and clears it.
  void DrawLiveArea(const std::vector<const t_Task*>& running);
  void EraseLiveArea();
  double Seconds(t_Clock::time_point from) const;
  // When the task with `serial` began, as far as this view saw.
  t_Clock::time_point StartOf(uint64_t serial) const;
  // Seconds the tasks still waiting are expected to take, one after another.
  double WaitingSeconds(double each_guess) const;

  const t_Engine* engine_ = nullptr;
  bool terminal_;
  size_t columns_ = 0;
  std::map<uint64_t, std::wstring> shown_stage_;  // the stage last shown of each running task
  size_t lines_drawn_ = 0;  // lines of the live area now on the terminal
  std::set<uint64_t> reported_;  // the tasks whose end has been shown
  // A task's time runs from when it was first seen at work, else from the
  // end of the one before it (or the start of the run).
  std::map<uint64_t, t_Clock::time_point> started_;
  t_Clock::time_point last_end_ = t_Clock::now();
  double finished_seconds_ = 0;  // the time of the tasks done so far
  size_t finished_count_ = 0;
};
