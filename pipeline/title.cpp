#include "pipeline/title.h"

#include "pipeline/engine.h"

std::wstring QueueTitle(const t_Engine& engine) {
  std::wstring title;
  if (const t_Task* task = engine.pipeline.active_task) {
    title += std::to_wstring(task->progress) + L"% [" + std::to_wstring(engine.active_index + 1u) + L"/" +
             std::to_wstring(engine.tasks.size()) + L"] ";
  }
  if (engine.paused) {
    const wchar_t* paused = StateText(t_TaskState::Paused);
    title += paused ? paused : L"paused";
    title += L' ';
  }
  return title + kProgramName;
}
