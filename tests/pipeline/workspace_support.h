// SPDX-License-Identifier: GPL-2.0-or-later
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

// A movie box as a finished encode writes it, reduced to what the checks
// read: one video track whose sample size box counts `samples`, then `more`
// (other boxes, to tell files apart).
inline std::string VideoMoov(uint32_t samples, const std::string& more = std::string()) {
  auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  auto box = [&be32](const char* type, const std::string& body) {
    return be32(static_cast<uint32_t>(8 + body.size())) + type + body;
  };
  const std::string handler = box("hdlr", std::string(8, '\0') + "vide" + std::string(13, '\0'));
  const std::string sizes = box("stsz", std::string(4, '\0') + be32(100) + be32(samples));
  const std::string track = box("trak", box("mdia", handler + box("minf", box("stbl", sizes))));
  return box("moov", box("mvhd", std::string(100, '\0')) + track + more);
}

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
