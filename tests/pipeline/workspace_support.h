// An engine for workspace tests: the real Prepare and Finish around stand-in
// stages, so that a test decides what lands in the workspace and when a task
// lets go of it.
#pragma once
#include <functional>
#include <string>

#include "pipeline/engine.h"
#include "tests/pipeline/engine_access.h"
#include "sys/windows_version.h"
#include "tests/support/preset_maker.h"

namespace ke_test {

inline t_Preset PlainPreset() { return MakePreset(L"plain").Video(L" --preset fast"); }

inline t_EngineOptions WithFileOperation(t_EngineOptions options) {
  options.use_file_operation = mox::sys::Windows7OrLater();
  return options;
}

class t_WorkspaceEngine {
 public:
  // `after_prepare` runs at each tick after a successful Prepare, until it
  // moves the chain on itself.
  // Workspaces go as the window program removes them on this system.
  explicit t_WorkspaceEngine(std::function<void(t_Pipeline&)> after_prepare)
      : t_WorkspaceEngine(std::move(after_prepare), t_EngineOptions{}) {}
  t_WorkspaceEngine(std::function<void(t_Pipeline&)> after_prepare, t_EngineOptions options)
      : engine({PlainPreset()}, WithFileOperation(std::move(options))) {
    for (t_Pipeline* p : t_EngineTestAccess::Pipelines(engine)) {
      p->reset_wait = std::chrono::milliseconds(0);
      p->SetFirstStage([after_prepare](t_Pipeline& pipeline) {
        pipeline.Prepare();
        if (pipeline.ActiveTask() != nullptr && !pipeline.workspace.empty()) pipeline.SetNextStage(after_prepare);
      });
    }
  }

  // Ticks until the queue has no work or `ticks` have run.
  void Run(int ticks = 50) {
    for (int i = 0; i < ticks && engine.HasWork(); ++i) engine.SchedulerTick();
  }

  const t_Task& Task() const { return engine.Tasks().at(0); }

  t_Engine engine;
};

}  // namespace ke_test
