// An engine for workspace tests: the real Prepare and Finish around stand-in
// stages, so that a test decides what lands in the workspace and when a task
// lets go of it.
#pragma once
#include <functional>
#include <string>

#include "pipeline/engine.h"
#include "sys/windows_version.h"
#include "tests/support/preset_maker.h"

namespace ke_test {

inline t_Preset PlainPreset() { return MakePreset(L"plain").Video(L" --preset fast"); }

class t_WorkspaceEngine {
 public:
  // `after_prepare` runs at each tick after a successful Prepare, until it
  // moves the chain on itself.
  // Workspaces go as the window program removes them on this system.
  explicit t_WorkspaceEngine(std::function<void(t_Pipeline&)> after_prepare)
      : engine({PlainPreset()}, mox::sys::Windows7OrLater()) {
    engine.pipeline.reset_wait = std::chrono::milliseconds(0);
    engine.pipeline.SetFirstStage([after_prepare](t_Pipeline& p) {
      p.Prepare();
      if (p.ActiveTask() != nullptr && !p.workspace.empty()) p.SetNextStage(after_prepare);
    });
  }

  // Ticks until the queue has no work or `ticks` have run.
  void Run(int ticks = 50) {
    for (int i = 0; i < ticks && engine.HasWork(); ++i) engine.SchedulerTick();
  }

  const t_Task& Task() const { return engine.Tasks().at(0); }

  t_Engine engine;
};

}  // namespace ke_test
