// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipeline/engine.h"
#include "pipeline/title.h"
#include "tests/pipeline/engine_access.h"
#include "tests/support/preset_maker.h"

namespace {

// Checks the queue's title for the four combinations of a running task and the paused flag, with a
// fresh engine for each case so that no state carries over.
std::vector<t_Preset> OnePreset() { return {ke_test::MakePreset(L"p")}; }

struct t_TitleCase {
  bool active;
  bool paused;
  const wchar_t* title;
};

TEST(QueueTitle, ShowsProgressPositionAndPausedWord) {
  const t_TitleCase cases[] = {
      {false, false, L"Kivra Encoder"},
      {false, true, L"paused Kivra Encoder"},
      {true, false, L"37% [2/3] Kivra Encoder"},
      {true, true, L"37% [2/3] paused Kivra Encoder"},
  };
  for (const t_TitleCase& c : cases) {
    t_Engine engine(OnePreset());
    for (const wchar_t* name : {L"a.avi", L"b.avi", L"c.avi"}) engine.EnqueueSource(name);
    // Done in the inactive cases too, which shows that a task's 37% stays out of the title until
    // that task is set running.
    ke_test::SetTask(engine, 1, t_TaskState::Processing, 37);
    if (c.active) ke_test::SetRunning(engine, 1);
    t_EngineTestAccess::SetPaused(engine, c.paused);  // the task set running has no stage to step
    EXPECT_EQ(QueueTitle(engine), c.title);
  }
}

}  // namespace
