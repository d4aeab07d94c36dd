// How the headless front-end shows the queue: on a terminal a live line for
// the running task (bar, stage, elapsed time and estimates, the encoder's own
// text), redrawn in place and cut to the terminal's width; elsewhere (a log, a
// pipe) one line for each stage a task enters, and one when it ends, with the
// time it took.
#pragma once
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "pipeline/engine.h"

class t_ProgressView : public t_EngineEvents {
 public:
  t_ProgressView(t_Engine& engine, bool terminal);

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

  std::wstring Label(size_t index) const;
  void Finished(size_t index);
  void DrawLiveLine(size_t index);
  double Seconds(t_Clock::time_point from) const;

  t_Engine& engine_;
  bool terminal_;
  size_t columns_ = 0;
  size_t shown_index_ = static_cast<size_t>(-1);  // task whose line is on screen
  std::wstring shown_stage_;
  bool bar_drawn_ = false;
  std::vector<bool> reported_;  // the end of task i has been shown
  // A task's time runs from the end of the one before it (or the start of the
  // run): the tasks run one after another.
  t_Clock::time_point task_start_ = t_Clock::now();
  double finished_seconds_ = 0;  // the time of the tasks done so far
  size_t finished_count_ = 0;
};
