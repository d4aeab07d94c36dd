// A queue described by one letter per task: D done, E failed, P pending,
// R processing (active), Z paused (active). Task i's source is named by the
// i-th small letter ("a.avi", "b.avi", ...), so a queue can be read back.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "pipeline/engine.h"

namespace ke_test {

inline std::unique_ptr<t_Engine> MakeQueue(const std::string& states) {
  t_Preset preset;
  preset.name = L"p";
  preset.suffix = L"_p";
  preset.video_cmd = L" --p";
  preset.on = true;
  auto engine = std::make_unique<t_Engine>(std::vector<t_Preset>{preset});
  engine->pipeline.reset_wait = std::chrono::milliseconds(0);
  for (size_t i = 0; i < states.size(); ++i) {
    engine->EnqueueSource(std::wstring(1, static_cast<wchar_t>(L'a' + i)) + L".avi");
    t_Task& task = engine->tasks.back();
    task.progress = 40;
    switch (states[i]) {
      case 'D': task.state = t_TaskState::Done; task.progress = 100; break;
      case 'E': task.state = t_TaskState::Error; break;
      case 'R': task.state = t_TaskState::Processing; break;
      case 'Z': task.state = t_TaskState::Paused; break;
      default: task.progress = 0; break;
    }
    if (states[i] == 'R' || states[i] == 'Z') {
      engine->active_index = static_cast<uint32_t>(i);
      engine->pipeline.active_task = &task;
    }
  }
  engine->RepointActiveTask();
  engine->queue_started = true;
  return engine;
}

// The letters of the tasks, in queue order.
inline std::string Letters(const t_Engine& engine) {
  std::string letters;
  for (const t_Task& task : engine.tasks) letters += static_cast<char>(task.source_path[0]);
  return letters;
}

// The active task's letter, '-' when none; '!' when the pipeline does not
// point at the task at active_index.
inline char ActiveLetter(t_Engine& engine) {
  const t_Task* active = engine.ActiveTask();
  if (active == nullptr) return '-';
  if (engine.active_index >= engine.tasks.size() || active != &engine.tasks[engine.active_index]) return '!';
  return static_cast<char>(active->source_path[0]);
}

}  // namespace ke_test
