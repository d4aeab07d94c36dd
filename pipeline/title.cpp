// SPDX-License-Identifier: GPL-2.0-or-later
#include "pipeline/title.h"

#include "pipeline/engine.h"
#include "sys/version.h"

std::wstring QueueTitle(const t_Engine& engine) {
  std::wstring title;
  const std::vector<uint64_t> running = engine.RunningSerials();
  // With nothing running the index equals the task count, which fails the bounds check below and
  // leaves the progress part out. Of several running tasks only the first is shown.
  const size_t index = running.empty() ? engine.Tasks().size() : engine.IndexOf(running.front());
  if (index < engine.Tasks().size()) {
    // Positions count from 1: index 1 of 5 shows as [2/5].
    title += std::to_wstring(engine.Tasks()[index].progress) + L"% [" + std::to_wstring(index + 1) + L"/" +
             std::to_wstring(engine.Tasks().size()) + L"] ";
  }
  if (engine.Paused()) {
    const wchar_t* paused = StateText(t_TaskState::Paused);
    title += paused ? paused : L"paused";
    title += L' ';
  }
  return title + kProgramName;
}
