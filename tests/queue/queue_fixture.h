// SPDX-License-Identifier: GPL-2.0-or-later
// A queue described by one letter per task: D done, E failed, P pending,
// R processing (active), Z paused (active). Task i's source is named by the
// i-th small letter ("a.avi", "b.avi", ...), so a queue can be read back.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pipeline/engine.h"
#include "tests/pipeline/engine_access.h"
#include "tests/support/preset_maker.h"

namespace ke_test {

inline std::unique_ptr<t_Engine> MakeQueue(const std::string& states) {
  auto engine = std::make_unique<t_Engine>(std::vector<t_Preset>{MakePreset(L"p")});
  ke_test::FirstPipeline(*engine).reset_wait = std::chrono::milliseconds(0);
  for (size_t i = 0; i < states.size(); ++i) {
    engine->EnqueueSource(std::wstring(1, static_cast<wchar_t>(L'a' + i)) + L".avi");
    switch (states[i]) {
      case 'D': SetTask(*engine, i, t_TaskState::Done, 100); break;
      case 'E': SetTask(*engine, i, t_TaskState::Error, 40); break;
      case 'R': SetTask(*engine, i, t_TaskState::Processing, 40); break;
      case 'Z': SetTask(*engine, i, t_TaskState::Paused, 40); break;
      default: break;
    }
    if (states[i] == 'R' || states[i] == 'Z') SetRunning(*engine, static_cast<int64_t>(i));
  }
  SetQueueStarted(*engine, true);
  return engine;
}

// The serial of task `row`, as a front-end names the row's task: 0 for no
// row (-1), and one the queue does not hold for a row past its end.
inline uint64_t SerialAt(const t_Engine& engine, int64_t row) {
  if (row < 0) return 0;
  if (static_cast<size_t>(row) >= engine.Tasks().size()) return UINT64_MAX;
  return engine.Tasks()[static_cast<size_t>(row)].serial;
}

// The letters of the tasks, in queue order.
inline std::string Letters(const t_Engine& engine) {
  std::string letters;
  for (const t_Task& task : engine.Tasks()) letters += static_cast<char>(task.source_path[0]);
  return letters;
}

// The running task's letter, '-' when none; '!' when the pipeline works on
// a task the queue no longer holds, or on several.
inline char ActiveLetter(t_Engine& engine) {
  const std::vector<uint64_t> running = engine.RunningSerials();
  if (running.empty()) return '-';
  if (running.size() > 1 || engine.IndexOf(running[0]) >= engine.Tasks().size()) return '!';
  return static_cast<char>(engine.Tasks()[engine.IndexOf(running[0])].source_path[0]);
}

}  // namespace ke_test
