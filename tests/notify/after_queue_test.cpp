// SPDX-License-Identifier: GPL-2.0-or-later
#include "notify/after_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/engine.h"
#include "tests/pipeline/engine_access.h"
#include "tests/support/preset_maker.h"

namespace {

// Records the system calls instead of making them.
class t_RecordedSystem : public t_SystemActions {
 public:
  bool PlayDoneSound() override {
    calls.push_back(L"sound");
    return sound_plays;
  }
  void InformationBeep() override { calls.push_back(L"beep"); }
  void SuspendComputer() override { calls.push_back(L"sleep"); }
  void LogOffUser() override { calls.push_back(L"log off"); }
  void PowerOff() override { calls.push_back(L"power off"); }
  bool sound_plays = true;
  std::vector<std::wstring> calls;
};

TEST(AfterAction, EachListIndexRunsItsOneAction) {
  struct t_Case {
    int64_t index;
    bool sound_plays;
    std::vector<std::wstring> calls;
  };
  const t_Case cases[] = {
      {0, true, {}},
      {1, true, {L"sound"}},
      {1, false, {L"sound", L"beep"}},  // no sound device: the beep instead
      {2, true, {L"sleep"}},
      {3, true, {L"log off"}},
      {4, true, {L"power off"}},
      {-1, true, {}},  // no selection
      {5, true, {}},
      {int64_t{1} << 32 | 4, true, {}},  // not 4 cut to 32 bits
  };
  for (const t_Case& c : cases) {
    t_RecordedSystem system;
    system.sound_plays = c.sound_plays;
    RunAfterAction(AfterActionAt(c.index), system);
    EXPECT_EQ(system.calls, c.calls) << "index " << c.index;
  }
}

// The engine decides when the action is due; a front-end runs it then.
class t_ActionFrontEnd : public t_EngineEvents {
 public:
  void AfterQueue() override { RunAfterAction(AfterActionAt(choice), system); }
  int64_t choice = 4;
  t_RecordedSystem system;
};

class AfterQueueTiming : public ::testing::Test {
 protected:
  AfterQueueTiming() : engine(Presets(), false, &front_end) {
    ke_test::FirstPipeline(engine).reset_wait = std::chrono::milliseconds(0);
    // Each task takes two ticks: picked, then one stage that ends it as told.
    ke_test::FirstPipeline(engine).SetFirstStage([this](t_Pipeline& p) {
      if (fail) return p.Fail(t_TaskError::UnpackToolsFailed, 0);
      p.Complete();
    });
  }
  static std::vector<t_Preset> Presets() { return {ke_test::MakePreset(L"p")}; }
  void Ticks(int count) {
    for (int i = 0; i < count; ++i) engine.SchedulerTick();
  }
  size_t Actions() const { return front_end.system.calls.size(); }

  t_ActionFrontEnd front_end;
  t_Engine engine;
  bool fail = false;
};

TEST_F(AfterQueueTiming, AnEmptyStartNeverRunsTheAction) {
  Ticks(10);
  EXPECT_EQ(Actions(), 0u);
}

TEST_F(AfterQueueTiming, RunsOnceAfterTheLastTaskEvenWhenEveryTaskFailed) {
  fail = true;
  engine.EnqueueSource(L"a.avi");
  engine.EnqueueSource(L"b.avi");
  Ticks(4);
  EXPECT_EQ(engine.Tasks()[1].state, t_TaskState::Error);
  EXPECT_EQ(Actions(), 0u);  // the tick that finds nothing left runs it
  Ticks(5);
  EXPECT_EQ(front_end.system.calls, std::vector<std::wstring>{L"power off"});
}

TEST_F(AfterQueueTiming, SourcesAddedAfterTheEndStartANewRunWhoseEndActsAgain) {
  engine.EnqueueSource(L"a.avi");
  Ticks(3);
  ASSERT_EQ(Actions(), 1u);
  front_end.choice = 2;  // read at the end of each run, not at its start
  engine.EnqueueSource(L"b.avi");
  Ticks(2);
  EXPECT_EQ(Actions(), 1u);  // not before the new task has run
  Ticks(4);
  EXPECT_EQ(front_end.system.calls, (std::vector<std::wstring>{L"power off", L"sleep"}));
}

TEST_F(AfterQueueTiming, APauseDelaysTheActionUntilTheQueueResumes) {
  engine.EnqueueSource(L"a.avi");
  Ticks(2);
  ASSERT_EQ(engine.Tasks()[0].state, t_TaskState::Done);
  engine.TogglePause();
  Ticks(10);
  EXPECT_EQ(Actions(), 0u);
  engine.TogglePause();
  Ticks(1);
  EXPECT_EQ(Actions(), 1u);
}

TEST_F(AfterQueueTiming, RemovingTheRunningLastTaskEndsTheRunWithoutTheAction) {
  ke_test::FirstPipeline(engine).SetFirstStage([](t_Pipeline&) {});  // never ends by itself
  engine.EnqueueSource(L"a.avi");
  Ticks(3);
  ASSERT_TRUE(engine.AnyRunning());
  engine.Remove({engine.Tasks()[0].serial});
  Ticks(5);
  EXPECT_EQ(Actions(), 0u);
}

}  // namespace
