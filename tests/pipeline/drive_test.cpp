// Drive: the engine run by a front-end that owns its loop. Wake-ups are
// counted, not timed: steps that do not wait cost none, a tool's end costs
// one, and a quiet tool costs no more however long it works.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "pipeline/engine.h"
#include "process/command_line.h"
#include "process/wake_source.h"
#include "sys/module.h"
#include "sys/paths.h"
#include "tests/pipeline/engine_access.h"
#include "tests/support/preset_maker.h"
#include "tests/support/temp_folder.h"

namespace {

using std::chrono::milliseconds;
using t_Clock = std::chrono::steady_clock;

std::wstring ToolPath() { return mox::sys::ProgramFolder() + KE_TEST_TOOL_FILE; }

std::wstring ToolCommandLine(std::initializer_list<std::wstring> arguments) {
  std::wstring line;
  for (const std::wstring& argument : arguments) line += L' ' + mox::process::QuoteArgument(argument);
  return line;
}

class t_Counter : public t_EngineEvents {
 public:
  void TaskChanged(uint64_t) override { ++steps; }
  void AfterQueue() override { ++after_queue; }
  int steps = 0;
  int after_queue = 0;
};

std::vector<t_Preset> OnePreset() { return {ke_test::MakePreset(L"a").Video(L"")}; }

const std::wstring kSource = L"D:" + std::wstring(1, mox::sys::kPathSeparator) + L"a.avi";

class Drive : public ::testing::Test {
 protected:
  Drive() : engine(OnePreset()) {
    engine.events = &counter;
    engine.pipeline.reset_wait = milliseconds(0);
  }

  // A stage that runs the test tool with `arguments`, reads its progress while
  // it runs (as the encoder's stage does) and completes the task when it ends.
  void UseToolStage(std::initializer_list<std::wstring> arguments) {
    const std::wstring command = ToolCommandLine(arguments);
    engine.pipeline.SetFirstStage([this, command](t_Pipeline& p) {
      p.ActiveTask()->state = t_TaskState::Processing;
      if (!p.child.Exists()) {
        if (!p.Launch(ToolPath(), command, true)) p.Fail(kX264StartFailed, 0);
        return;
      }
      if (p.child.Poll() == mox::process::t_WaitResult::Running) {
        int32_t percentage = 0;
        std::wstring line;
        if (p.ReadProgress(percentage, line)) percentages.push_back(percentage);
        return;
      }
      exit_code = p.Collect();
      p.Complete();
    });
  }

  t_Clock::time_point In(milliseconds span) { return t_Clock::now() + span; }

  t_Counter counter;
  t_Engine engine;
  mox::process::t_WakeSource wake;
  std::vector<int32_t> percentages;
  uint32_t exit_code = 99;
};

TEST_F(Drive, AChainThatStartsNoToolRunsToItsEndInOneCall) {
  int steps_run = 0;
  std::function<void(t_Pipeline&, int)> step = [&](t_Pipeline& p, int n) {
    ++steps_run;
    p.ActiveTask()->state = t_TaskState::Processing;
    if (n == 5) return p.Complete();
    p.SetNextStage([&, n](t_Pipeline& q) { step(q, n + 1); });
  };
  engine.pipeline.SetFirstStage([&](t_Pipeline& p) { step(p, 1); });
  engine.EnqueueSource(kSource);
  engine.EnqueueSource(kSource);
  EXPECT_EQ(engine.Drive(In(milliseconds(60000)), &wake), t_DriveResult::NoWork);
  EXPECT_EQ(steps_run, 10);
  EXPECT_EQ(engine.Tasks()[0].state, t_TaskState::Done);
  EXPECT_EQ(engine.Tasks()[1].state, t_TaskState::Done);
  EXPECT_EQ(counter.after_queue, 1);
  EXPECT_EQ(engine.wake_ups, 0u);
  // Nothing left: the next call returns at once, without the action again.
  EXPECT_EQ(engine.Drive(In(milliseconds(60000)), &wake), t_DriveResult::NoWork);
  EXPECT_EQ(counter.after_queue, 1);
}

TEST_F(Drive, AToolsEndIsNoticedThroughOneWakeUp) {
  UseToolStage({L"--sleep", L"300", L"--exit", L"0"});
  engine.EnqueueSource(kSource);
  EXPECT_EQ(engine.Drive(In(milliseconds(60000)), &wake), t_DriveResult::NoWork);
  EXPECT_EQ(engine.Tasks()[0].state, t_TaskState::Done);
  EXPECT_EQ(exit_code, 0u);
  EXPECT_EQ(engine.wake_ups, 1u);
}

TEST_F(Drive, AQuietToolCostsOneWakeUpHoweverLongItWorks) {
  UseToolStage({L"--sleep", L"2500"});
  engine.EnqueueSource(kSource);
  EXPECT_EQ(engine.Drive(In(milliseconds(60000)), &wake), t_DriveResult::NoWork);
  EXPECT_EQ(engine.Tasks()[0].state, t_TaskState::Done);
  EXPECT_EQ(engine.wake_ups, 1u);
}

TEST_F(Drive, AChattyToolIsReadAtTheProgressPaceNotAtItsOwn) {
  // 100 status lines, one every 10 ms: a second of output in 100 writes.
  UseToolStage({L"--status", L"100", L"10"});
  engine.EnqueueSource(kSource);
  EXPECT_EQ(engine.Drive(In(milliseconds(60000)), &wake), t_DriveResult::NoWork);
  EXPECT_EQ(engine.Tasks()[0].state, t_TaskState::Done);
  // Every read parsed a status line, rising; two wake-ups at most per
  // progress interval (the interval's end, then the output it let in).
  ASSERT_GE(percentages.size(), 2u);
  for (size_t i = 1; i < percentages.size(); ++i) EXPECT_GE(percentages[i], percentages[i - 1]);
  // That is about ten a second, whatever the tool's pace: far fewer than its
  // 100 writes (and the run takes over a second).
  EXPECT_LT(engine.wake_ups, 50u) << "the tool wrote 100 times";
}

TEST_F(Drive, TheDeadlineEndsTheCallWhileTheToolWorks) {
  UseToolStage({L"--sleep", L"60000"});
  engine.EnqueueSource(kSource);
  // The first call starts the tool (which may take longer than its deadline).
  EXPECT_EQ(engine.Drive(In(milliseconds(50)), &wake), t_DriveResult::Deadline);
  ASSERT_TRUE(engine.pipeline.child.Exists());
  const uint64_t before = engine.wake_ups;
  EXPECT_EQ(engine.Drive(In(milliseconds(300)), &wake), t_DriveResult::Deadline);
  EXPECT_TRUE(engine.pipeline.child.Exists());
  EXPECT_EQ(engine.wake_ups, before + 1);
  engine.pipeline.Abort();
}

// A stop request from elsewhere (a signal handler, the console's handler)
// wakes the call at once, during an encode and while the queue is paused; the
// front-end then aborts: the tool ends and the workspace goes.
TEST_F(Drive, ANotificationWakesTheCallWhileAToolWorksOrTheQueueIsPaused) {
  for (const bool paused : {false, true}) {
    ke_test::t_TempFolder temp;
    const std::wstring workspace = temp / L"ws" + mox::sys::kPathSeparator;
    ke_test::MakeFolder(workspace);
    UseToolStage({L"--sleep", L"60000"});
    engine.Clear();
    engine.EnqueueSource(kSource);
    engine.wake_ups = 0;
    EXPECT_EQ(engine.Drive(In(milliseconds(50)), &wake), t_DriveResult::Deadline);
    engine.pipeline.workspace = workspace;
    ASSERT_TRUE(engine.pipeline.child.Exists());
    if (paused) {
      engine.TogglePause();
      EXPECT_EQ(engine.Tasks()[0].state, t_TaskState::Paused);
      // Paused, the call sleeps until the deadline: no tool, no pace.
      EXPECT_EQ(engine.Drive(In(milliseconds(700)), &wake), t_DriveResult::Deadline);
    }
    const uint64_t before = engine.wake_ups;
    std::thread notifier([&] {
      std::this_thread::sleep_for(milliseconds(100));
      wake.Notify();
    });
    EXPECT_EQ(engine.Drive(In(milliseconds(60000)), &wake), t_DriveResult::Woken);
    notifier.join();
    EXPECT_EQ(engine.wake_ups, before + 1) << (paused ? "paused" : "running");
    engine.StopRunning();
    EXPECT_FALSE(engine.pipeline.child.Exists());
    EXPECT_FALSE(mox::sys::PathExists(workspace));
    engine.paused = false;
  }
}

// A workspace whose wait has not passed is stepped through Drive's paced
// waits like any stage that waits on no tool: the call returns once it is gone.
TEST_F(Drive, TheWaitBeforeAWorkspaceGoesIsSteppedThrough) {
  ke_test::t_TempFolder temp;
  const std::wstring workspace = temp / L"ws" + mox::sys::kPathSeparator;
  engine.pipeline.reset_wait = milliseconds(300);
  engine.pipeline.SetFirstStage([&](t_Pipeline& p) {
    ke_test::MakeFolder(workspace);
    p.workspace = workspace;
    p.Complete();
  });
  engine.EnqueueSource(kSource);
  EXPECT_EQ(engine.Drive(In(milliseconds(60000)), &wake), t_DriveResult::NoWork);
  EXPECT_EQ(engine.Tasks()[0].state, t_TaskState::Done);
  EXPECT_FALSE(mox::sys::PathExists(workspace));
  EXPECT_TRUE(engine.pipeline.Idle());
  EXPECT_EQ(counter.after_queue, 1);
}

// Several jobs: the tasks start in the queue's order as slots free up, each
// tool's end wakes the one wait that watches them all, and no more tasks run
// at once than asked for.
TEST(DriveJobs, TasksRunSideBySideUpToTheJobsAndAllEnd) {
  t_EngineOptions options;
  options.jobs = 2;
  t_Engine engine(OnePreset(), options);
  t_Counter counter;
  engine.events = &counter;
  int running = 0;
  int most_running = 0;
  std::vector<uint64_t> started;
  const std::wstring command = ToolCommandLine({L"--sleep", L"300", L"--exit", L"0"});
  for (t_Pipeline* p : t_EngineTestAccess::Pipelines(engine)) {
    p->reset_wait = milliseconds(0);
    p->SetFirstStage([&, command](t_Pipeline& q) {
      q.ActiveTask()->state = t_TaskState::Processing;
      if (!q.child.Exists()) {
        if (!q.Launch(ToolPath(), command, true)) return q.Fail(kX264StartFailed, 0);
        started.push_back(q.TaskSerial());
        most_running = std::max(most_running, ++running);
        return;
      }
      if (q.child.Poll() == mox::process::t_WaitResult::Running) return;
      --running;
      if (q.Collect() != 0) return q.Fail(kX264Failed, 1);
      q.Complete();
    });
  }
  for (int i = 0; i < 5; ++i) engine.EnqueueSource(kSource);
  mox::process::t_WakeSource wake;
  EXPECT_EQ(engine.Drive(t_Clock::now() + milliseconds(60000), &wake), t_DriveResult::NoWork);
  for (const t_Task& task : engine.Tasks()) EXPECT_EQ(task.state, t_TaskState::Done);
  EXPECT_EQ(most_running, 2);
  std::vector<uint64_t> in_order;
  for (const t_Task& task : engine.Tasks()) in_order.push_back(task.serial);
  EXPECT_EQ(started, in_order);
  EXPECT_EQ(counter.after_queue, 1);
  // Each wait ends at a tool's end (two may end together): never more waits
  // than tools, however long they run.
  EXPECT_GE(engine.wake_ups, 3u);
  EXPECT_LE(engine.wake_ups, 5u);
}

}  // namespace
