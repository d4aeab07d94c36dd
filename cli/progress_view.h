// How the headless front-end shows the queue: on a terminal a live progress
// bar for the running task, redrawn in place; elsewhere (a log, a pipe) one
// line for each stage a task enters, and one when it ends.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

class t_Engine;
class t_Task;

class t_ProgressView {
 public:
  t_ProgressView(t_Engine& engine, bool terminal);

  // Called after each scheduler tick.
  void Update();
  void Interrupted();
  // The results, after the queue has run dry.
  void Summary();

 private:
  std::wstring Label(size_t index) const;
  void Finished(size_t index);

  t_Engine& engine_;
  bool terminal_;
  size_t shown_index_ = static_cast<size_t>(-1);  // task whose line is on screen
  std::wstring shown_stage_;
  bool bar_drawn_ = false;
  std::vector<bool> reported_;  // the end of task i has been shown
};
