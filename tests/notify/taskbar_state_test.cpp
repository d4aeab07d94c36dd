// SPDX-License-Identifier: GPL-2.0-or-later
#include "notify/taskbar_state.h"

#include <gtest/gtest.h>

#include <vector>

#include "pipeline/engine.h"
#include "tests/pipeline/engine_access.h"
#include "tests/support/preset_maker.h"

// Found by the test framework beside the type.
void PrintTo(const t_TaskbarUpdate& update, std::ostream* out) {
  *out << "{value " << (update.value ? std::to_string(*update.value) : "-") << ", state "
       << (update.state ? std::to_string(static_cast<int>(*update.state)) : "-") << "}";
}

namespace {

using State = t_ProgressState;
const t_TaskbarUpdate kNothing{};
t_TaskbarUpdate Value(uint32_t value) { return {value, std::nullopt}; }
t_TaskbarUpdate ValueAnd(uint32_t value, State state) { return {value, state}; }
t_TaskbarUpdate Only(State state) { return {std::nullopt, state}; }


TEST(TaskbarProgress, FollowsTheQueueThroughARun) {
  struct t_Step {
    bool active;
    uint32_t progress;
    bool paused;
    t_TaskbarUpdate expected;
  };
  const t_Step steps[] = {
      {false, 0, false, kNothing},               // the first title, nothing yet
      {true, 0, false, Value(0)},                // a task is picked and refreshed
      {true, 37, false, Value(37)},              // each refresh carries the value
      {true, 37, true, ValueAnd(37, State::kPaused)},
      {true, 37, true, Value(37)},               // paused once, not again
      {true, 38, false, ValueAnd(38, State::kNormal)},
      {true, 250, false, Value(100)},            // never beyond the total
      {false, 0, false, Only(State::kNone)},     // the queue ran dry
      {false, 0, false, kNothing},               // cleared once only
      {false, 0, true, kNothing},                // a pause without a task sets nothing
      {false, 0, false, kNothing},               // nor does its resume
      {true, 0, true, ValueAnd(0, State::kPaused)},
      {false, 0, true, Only(State::kNone)},      // the paused task was removed
      {true, 5, false, ValueAnd(5, State::kNormal)},  // resumed without a task: normal once one is
  };
  t_TaskbarProgress taskbar;
  int n = 0;
  for (const t_Step& step : steps) {
    EXPECT_EQ(taskbar.Refresh(step.active, step.progress, step.paused), step.expected) << "step " << n;
    ++n;
  }
}

TEST(TaskbarProgress, TheQueuesEndClearsProgressOnlyWhereARefreshHasNot) {
  t_TaskbarProgress taskbar;
  EXPECT_EQ(taskbar.QueueEnded(), kNothing);
  taskbar.Refresh(true, 50, false);
  EXPECT_EQ(taskbar.QueueEnded(), Only(State::kNone));
  EXPECT_EQ(taskbar.QueueEnded(), kNothing);
  EXPECT_EQ(taskbar.Refresh(false, 0, false), kNothing);
}

TEST(TaskbarProgress, ReadsTheEnginesActiveTaskAndPause) {
  const t_Preset preset = ke_test::MakePreset(L"p");
  t_Engine engine({preset});
  ke_test::FirstPipeline(engine).SetFirstStage([](t_Pipeline&) {});
  engine.EnqueueSource(L"a.avi");
  t_TaskbarProgress taskbar;
  EXPECT_EQ(taskbar.Refresh(engine), kNothing);
  engine.SchedulerTick();
  ke_test::TaskToSet(engine, 0).progress = 42;
  EXPECT_EQ(taskbar.Refresh(engine), Value(42));
  engine.TogglePause();
  EXPECT_EQ(taskbar.Refresh(engine), ValueAnd(42, State::kPaused));
}

TEST(ThumbImages, TheSizeFollowsTheScreensResolution) {
  struct t_Case {
    int dpi;
    int size;
  };
  const t_Case cases[] = {
      // 16 pixels scaled and rounded half up: 116 dpi gives 19.3, 117 gives 19.5.
      {0, 16},   {96, 16},  {116, 16}, {117, 20}, {120, 20},
      {140, 20}, {141, 24}, {144, 24}, {192, 24}, {480, 24},
  };
  for (const t_Case& c : cases) EXPECT_EQ(ThumbImageSize(c.dpi), c.size) << c.dpi << " dpi";
  EXPECT_EQ(ThumbPicture(false), 1);
  EXPECT_EQ(ThumbPicture(true), 0);
}

}  // namespace
