// SPDX-License-Identifier: GPL-2.0-or-later
#include "notify/keep_awake.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <memory>
#include <string>
#include <vector>

#include "pipeline/engine.h"
#include "tests/pipeline/engine_access.h"
#include "tests/support/preset_maker.h"

namespace {

// Writes "on" and "off" for each request it is given.
class t_RecordedAwake final : public t_AwakeRequest {
 public:
  explicit t_RecordedAwake(std::vector<std::string>& log) : log_(log) {}
  void Require(bool required) override { log_.push_back(required ? "on" : "off"); }

 private:
  std::vector<std::string>& log_;
};

// An engine whose tasks' one stage ends when `finish` says so.
struct t_AwakeEngine {
  explicit t_AwakeEngine(size_t sources) : engine({ke_test::MakePreset(L"p")}) {
    ke_test::FirstPipeline(engine).reset_wait = std::chrono::milliseconds(0);
    ke_test::FirstPipeline(engine).SetFirstStage([this](t_Pipeline& p) {
      p.ActiveTask()->state = t_TaskState::Processing;
      if (finish) p.Complete();
    });
    for (size_t i = 0; i < sources; ++i) engine.EnqueueSource(L"c" + std::to_wstring(i) + L".avi");
    awake = std::make_unique<t_KeepAwake>(std::make_unique<t_RecordedAwake>(log));
  }
  // As a front-end drives it: a step, then the request follows the engine.
  void Steps(int count) {
    for (int i = 0; i < count; ++i) {
      engine.SchedulerTick();
      awake->Follow(engine);
    }
  }
  void TogglePause() {
    engine.TogglePause();
    awake->Follow(engine);
  }

  std::vector<std::string> log;
  t_Engine engine;
  bool finish = false;
  std::unique_ptr<t_KeepAwake> awake;
};

TEST(KeepAwake, RequiredWhileATaskRunsAndNotWhilePausedOrAfterTheQueueRanDry) {
  t_AwakeEngine t(2);
  t.awake->Follow(t.engine);  // work is waiting: it is about to be picked
  EXPECT_EQ(t.log, (std::vector<std::string>{"on"}));
  t.Steps(3);
  t.TogglePause();
  t.Steps(2);  // a paused queue asks nothing
  t.TogglePause();
  EXPECT_EQ(t.log, (std::vector<std::string>{"on", "off", "on"}));
  t.finish = true;
  t.Steps(8);  // both tasks end: not released between them, once at the end
  EXPECT_FALSE(t.engine.HasWork());
  EXPECT_EQ(t.log, (std::vector<std::string>{"on", "off", "on", "off"}));
  t.awake.reset();  // the front-end ends: nothing is left to withdraw
  EXPECT_EQ(t.log, (std::vector<std::string>{"on", "off", "on", "off"}));
}

TEST(KeepAwake, WithdrawnWhenTheFrontEndEndsWhileATaskRuns) {
  t_AwakeEngine t(1);
  t.Steps(2);
  ASSERT_TRUE(t.engine.AnyRunning());
  t.awake.reset();
  EXPECT_EQ(t.log, (std::vector<std::string>{"on", "off"}));
}

TEST(KeepAwake, NothingRequiredForAnEmptyQueueOrOneAddedWhilePaused) {
  t_AwakeEngine t(0);
  t.Steps(3);
  EXPECT_TRUE(t.log.empty());
  t.TogglePause();
  t.engine.EnqueueSource(L"late.avi");
  t.Steps(2);
  EXPECT_TRUE(t.log.empty());
  t.TogglePause();  // resumed: the added task runs now
  EXPECT_EQ(t.log, (std::vector<std::string>{"on"}));
}

#ifdef _WIN32
// The real request: the thread's execution state, read back by the call that
// sets it (it returns the state before).
TEST(KeepAwake, TheSystemsRequestSetsAndClearsTheThreadsExecutionState) {
  const std::unique_ptr<t_AwakeRequest> request = SystemAwakeRequest();
  request->Require(true);
  EXECUTION_STATE before = SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  EXPECT_EQ(before & (ES_CONTINUOUS | ES_SYSTEM_REQUIRED), static_cast<EXECUTION_STATE>(ES_CONTINUOUS | ES_SYSTEM_REQUIRED));
  EXPECT_EQ(before & ES_DISPLAY_REQUIRED, 0u);  // the screen may still go dark
  request->Require(false);
  before = SetThreadExecutionState(ES_CONTINUOUS);
  EXPECT_EQ(before & ES_SYSTEM_REQUIRED, 0u);
}
#endif

}  // namespace
