// SPDX-License-Identifier: GPL-2.0-or-later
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
  Drive() : engine(OnePreset(), false, &counter) {
    ke_test::FirstPipeline(engine).reset_wait = milliseconds(0);
  }

  // A stage that runs the test tool with `arguments`, reads its progress while
  // it runs (as the encoder's stage does) and completes the task when it ends.
  void UseToolStage(std::initializer_list<std::wstring> arguments) {
    const std::wstring command = ToolCommandLine(arguments);
    ke_test::FirstPipeline(engine).SetFirstStage([this, command](t_Pipeline& p) {
      p.ActiveTask()->state = t_TaskState::Processing;
      if (!p.child.Exists()) {
        if (p.Launch(ToolPath(), command, true).Failed()) p.Fail(t_TaskError::X264StartFailed, 0);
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
  ke_test::FirstPipeline(engine).SetFirstStage([&](t_Pipeline& p) { step(p, 1); });
  engine.EnqueueSource(kSource);
  engine.EnqueueSource(kSource);
  EXPECT_EQ(engine.Drive(In(milliseconds(60000)), &wake), t_DriveResult::NoWork);
  EXPECT_EQ(steps_run, 10);
  EXPECT_EQ(engine.Tasks()[0].state, t_TaskState::Done);
  EXPECT_EQ(engine.Tasks()[1].state, t_TaskState::Done);
  EXPECT_EQ(counter.after_queue, 1);
  EXPECT_EQ(engine.WakeUps(), 0u);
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
  EXPECT_EQ(engine.WakeUps(), 1u);
}

TEST_F(Drive, AQuietToolCostsOneWakeUpHoweverLongItWorks) {
  UseToolStage({L"--sleep", L"2500"});
  engine.EnqueueSource(kSource);
  EXPECT_EQ(engine.Drive(In(milliseconds(60000)), &wake), t_DriveResult::NoWork);
  EXPECT_EQ(engine.Tasks()[0].state, t_TaskState::Done);
  EXPECT_EQ(engine.WakeUps(), 1u);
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
  EXPECT_LT(engine.WakeUps(), 50u) << "the tool wrote 100 times";
}

TEST_F(Drive, TheDeadlineEndsTheCallWhileTheToolWorks) {
  UseToolStage({L"--sleep", L"60000"});
  engine.EnqueueSource(kSource);
  // The first call starts the tool (which may take longer than its deadline).
  EXPECT_EQ(engine.Drive(In(milliseconds(50)), &wake), t_DriveResult::Deadline);
  ASSERT_TRUE(ke_test::FirstPipeline(engine).child.Exists());
  const uint64_t before = engine.WakeUps();
  EXPECT_EQ(engine.Drive(In(milliseconds(300)), &wake), t_DriveResult::Deadline);
  EXPECT_TRUE(ke_test::FirstPipeline(engine).child.Exists());
  EXPECT_EQ(engine.WakeUps(), before + 1);
  ke_test::FirstPipeline(engine).Abort();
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
    EXPECT_EQ(engine.Drive(In(milliseconds(50)), &wake), t_DriveResult::Deadline);
    ke_test::FirstPipeline(engine).workspace = workspace;
    ASSERT_TRUE(ke_test::FirstPipeline(engine).child.Exists());
    if (paused) {
      engine.TogglePause();
      EXPECT_EQ(engine.Tasks()[0].state, t_TaskState::Paused);
      // Paused, the call sleeps until the deadline: no tool, no pace.
      EXPECT_EQ(engine.Drive(In(milliseconds(700)), &wake), t_DriveResult::Deadline);
    }
    const uint64_t before = engine.WakeUps();
    std::thread notifier([&] {
      std::this_thread::sleep_for(milliseconds(100));
      wake.Notify();
    });
    EXPECT_EQ(engine.Drive(In(milliseconds(60000)), &wake), t_DriveResult::Woken);
    notifier.join();
    EXPECT_EQ(engine.WakeUps(), before + 1) << (paused ? "paused" : "running");
    engine.StopRunning();
    EXPECT_FALSE(ke_test::FirstPipeline(engine).child.Exists());
    EXPECT_FALSE(mox::sys::PathExists(workspace));
    if (engine.Paused()) engine.TogglePause();
  }
}

// A workspace whose wait has not passed is stepped through Drive's paced
// waits like any stage that waits on no tool: the call returns once it is gone.
TEST_F(Drive, TheWaitBeforeAWorkspaceGoesIsSteppedThrough) {
  ke_test::t_TempFolder temp;
  const std::wstring workspace = temp / L"ws" + mox::sys::kPathSeparator;
  ke_test::FirstPipeline(engine).reset_wait = milliseconds(300);
  ke_test::FirstPipeline(engine).SetFirstStage([&](t_Pipeline& p) {
    ke_test::MakeFolder(workspace);
    p.workspace = workspace;
    p.Complete();
  });
  engine.EnqueueSource(kSource);
  EXPECT_EQ(engine.Drive(In(milliseconds(60000)), &wake), t_DriveResult::NoWork);
  EXPECT_EQ(engine.Tasks()[0].state, t_TaskState::Done);
  EXPECT_FALSE(mox::sys::PathExists(workspace));
  EXPECT_TRUE(ke_test::FirstPipeline(engine).Idle());
  EXPECT_EQ(counter.after_queue, 1);
}

// Several jobs: the tasks start in the queue's order as slots free up, each
// tool's end wakes the one wait that watches them all, and no more tasks run
// at once than asked for.
TEST(DriveJobs, TasksRunSideBySideUpToTheJobsAndAllEnd) {
  t_EngineOptions options;
  options.jobs = 2;
  t_Counter counter;
  t_Engine engine(OnePreset(), options, &counter);
  int running = 0;
  int most_running = 0;
  std::vector<uint64_t> started;
  const std::wstring command = ToolCommandLine({L"--sleep", L"300", L"--exit", L"0"});
  for (t_Pipeline* p : t_EngineTestAccess::Pipelines(engine)) {
    p->reset_wait = milliseconds(0);
    p->SetFirstStage([&, command](t_Pipeline& q) {
      q.ActiveTask()->state = t_TaskState::Processing;
      if (!q.child.Exists()) {
        if (q.Launch(ToolPath(), command, true).Failed()) return q.Fail(t_TaskError::X264StartFailed, 0);
        started.push_back(q.TaskSerial());
        most_running = std::max(most_running, ++running);
        return;
      }
      if (q.child.Poll() == mox::process::t_WaitResult::Running) return;
      --running;
      if (q.Collect() != 0) return q.Fail(t_TaskError::X264Failed, 1);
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
  EXPECT_GE(engine.WakeUps(), 3u);
  EXPECT_LE(engine.WakeUps(), 5u);
}

// Encoders counted apart from the tasks: each task runs a tool before its
// encoder, the encoder (which takes one of the engine's encoders first) and a
// tool after it, as the real chain does around x264. What the engine saw is
// recorded: how many encoders and how many tools ran at once, and in which
// order the tasks' encoders started.
struct t_EncoderLog {
  int encoders = 0;
  int most_encoders = 0;
  int tools = 0;
  int most_tools = 0;
  int launches = 0;
  std::vector<uint64_t> encoder_order;
};

// A stage that runs the test tool for `ms` milliseconds; `encoder`: takes an
// encoder first and lets it go at the end. `next` follows (null: the task
// completes).
t_Pipeline::t_Stage LoggedToolStage(t_EncoderLog& log, int ms, bool encoder, t_Pipeline::t_Stage next) {
  const std::wstring command = ToolCommandLine({L"--sleep", std::to_wstring(ms), L"--exit", L"0"});
  return [&log, command, encoder, next](t_Pipeline& q) {
    q.ActiveTask()->state = t_TaskState::Processing;
    if (!q.child.Exists()) {
      if (encoder && !q.TakeEncoder()) return;
      if (q.Launch(ToolPath(), command, true).Failed()) return q.Fail(t_TaskError::X264StartFailed, 0);
      ++log.launches;
      log.most_tools = std::max(log.most_tools, ++log.tools);
      if (encoder) {
        log.most_encoders = std::max(log.most_encoders, ++log.encoders);
        log.encoder_order.push_back(q.TaskSerial());
      }
      return;
    }
    if (q.child.Poll() == mox::process::t_WaitResult::Running) return;
    --log.tools;
    if (encoder) {
      --log.encoders;
      q.ReleaseEncoder();
    }
    if (q.Collect() != 0) return q.Fail(t_TaskError::X264Failed, 1);
    if (next) return q.SetNextStage(next);
    q.Complete();
  };
}

// A free encoder goes to the task that waits for it first in the queue,
// whichever pipeline holds it: here the first pipeline holds the fourth task
// and the second the second, and the second task goes first. Each task takes
// the encoder once the test lets it (no tool runs) and ends when told.
TEST(DriveJobs, AFreeEncoderGoesToTheWaitingTaskFirstInTheQueue) {
  t_EngineOptions options;
  options.jobs = 1;
  options.tasks = 3;
  t_Engine engine(OnePreset(), options);
  std::vector<uint64_t> ready;
  std::vector<uint64_t> told_to_end;
  std::vector<uint64_t> granted;
  const auto listed = [](const std::vector<uint64_t>& list, uint64_t serial) {
    return std::find(list.begin(), list.end(), serial) != list.end();
  };
  for (t_Pipeline* p : t_EngineTestAccess::Pipelines(engine)) {
    p->reset_wait = milliseconds(0);
    p->SetFirstStage([&](t_Pipeline& q) {
      q.ActiveTask()->state = t_TaskState::Processing;
      const uint64_t serial = q.TaskSerial();
      if (q.HoldsEncoder()) {
        if (!listed(told_to_end, serial)) return;
        q.ReleaseEncoder();
        return q.Complete();
      }
      if (listed(ready, serial) && q.TakeEncoder()) granted.push_back(serial);
    });
  }
  for (int i = 0; i < 5; ++i) engine.EnqueueSource(kSource);
  std::vector<uint64_t> serial;
  for (const t_Task& task : engine.Tasks()) serial.push_back(task.serial);
  const auto tick = [&engine] {
    for (int i = 0; i < 3; ++i) engine.SchedulerTick();
  };
  const std::vector<t_Pipeline*> pipelines = t_EngineTestAccess::Pipelines(engine);
  tick();  // the first three tasks picked, one for each pipeline
  ready = {serial[0]};
  tick();
  told_to_end = {serial[0]};
  tick();  // the first pipeline picks the fourth task
  ASSERT_EQ(pipelines[0]->TaskSerial(), serial[3]);
  ready.push_back(serial[2]);
  tick();  // the third task, in the third pipeline, takes the encoder
  ready.push_back(serial[3]);
  ready.push_back(serial[1]);
  tick();  // the fourth and the second wait
  EXPECT_TRUE(pipelines[0]->WaitsForEncoder());
  EXPECT_TRUE(pipelines[1]->WaitsForEncoder());
  told_to_end.push_back(serial[2]);
  tick();
  EXPECT_EQ(granted, (std::vector<uint64_t>{serial[0], serial[2], serial[1]}));
  EXPECT_TRUE(pipelines[0]->WaitsForEncoder());
}

// Every pipeline of `engine` runs: a tool of `before` ms (none when
// negative), the encoder of `encode` ms, a tool of `after` ms.
void UseEncoderChain(t_Engine& engine, t_EncoderLog& log, int before, int encode, int after) {
  const t_Pipeline::t_Stage last = LoggedToolStage(log, after, false, nullptr);
  const t_Pipeline::t_Stage middle = LoggedToolStage(log, encode, true, last);
  const t_Pipeline::t_Stage first = before < 0 ? middle : LoggedToolStage(log, before, false, middle);
  for (t_Pipeline* p : t_EngineTestAccess::Pipelines(engine)) {
    p->reset_wait = milliseconds(0);
    p->SetFirstStage(first);
  }
}

struct t_JobsCase {
  size_t jobs;
  size_t tasks;  // 0: as many as jobs
  int queue;     // tasks in the queue
  int before;    // the tool before the encoder, ms (none when negative)
};

// No more encoders at once than the jobs, and as many as the queue allows;
// with more tasks than jobs, the stages around the encoder run beside the
// encoders; every task ends done; and each wait ends at a tool's end (a task
// waiting for an encoder costs no wake-up of its own). Tasks that wait for
// an encoder together get it in the queue's order, whichever pipeline holds
// them: with nothing before the encoder, the pipeline whose task ended first
// picks the fourth task while the third still waits, and the third goes
// first.
TEST(DriveJobs, EncodersAreCountedAgainstTheJobsAndTheOtherStagesRunBeside) {
  const t_JobsCase cases[] = {{1, 0, 3, 40}, {1, 2, 3, 40}, {2, 0, 5, 40}, {2, 4, 5, 40},
                              {3, 6, 2, 40}, {2, 3, 6, 40}, {1, 3, 5, -1}};
  for (const t_JobsCase& c : cases) {
    SCOPED_TRACE("jobs " + std::to_string(c.jobs) + ", tasks " + std::to_string(c.tasks) + ", queue " +
                 std::to_string(c.queue));
    t_EngineOptions options;
    options.jobs = c.jobs;
    options.tasks = c.tasks;
    t_Engine engine(OnePreset(), options);
    const size_t tasks_at_once = std::max(c.jobs, c.tasks);
    EXPECT_EQ(engine.Jobs(), tasks_at_once);
    EXPECT_EQ(engine.Encoders(), c.jobs);
    t_EncoderLog log;
    // Encoders long enough to meet however slowly a loaded machine (or Wine)
    // starts the tools around them.
    UseEncoderChain(engine, log, c.before, c.before < 0 ? 300 : 400, 30);
    for (int i = 0; i < c.queue; ++i) engine.EnqueueSource(kSource);
    mox::process::t_WakeSource wake;
    EXPECT_EQ(engine.Drive(t_Clock::now() + milliseconds(60000), &wake), t_DriveResult::NoWork);
    std::vector<uint64_t> in_order;
    for (const t_Task& task : engine.Tasks()) {
      EXPECT_EQ(task.state, t_TaskState::Done);
      in_order.push_back(task.serial);
    }
    if (c.before < 0) {
      EXPECT_EQ(log.encoder_order, in_order);  // the natural order of this chain
    }
    EXPECT_EQ(log.most_encoders, static_cast<int>(std::min<size_t>(c.jobs, static_cast<size_t>(c.queue))));
    EXPECT_LE(log.most_tools, static_cast<int>(tasks_at_once));
    if (tasks_at_once > c.jobs && static_cast<size_t>(c.queue) > c.jobs) {
      EXPECT_GT(log.most_tools, static_cast<int>(c.jobs)) << "no stage ran beside the encoders";
    }
    EXPECT_EQ(log.launches, (c.before < 0 ? 2 : 3) * c.queue);
    EXPECT_LE(engine.WakeUps(), static_cast<uint64_t>(log.launches));
    for (t_Pipeline* p : t_EngineTestAccess::Pipelines(engine)) {
      EXPECT_TRUE(p->Idle());
      EXPECT_FALSE(p->HoldsEncoder());
      EXPECT_FALSE(p->WaitsForEncoder());
    }
  }
}

// A task that waits for an encoder while another encodes: a pause freezes
// the running tool and starts nothing, the waiting task included; going on
// runs both to their end. A stop ends everything: no tool, no task held.
TEST(DriveJobs, PauseAndStopReachATaskThatWaitsForAnEncoder) {
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stop" : "pause");
    t_EngineOptions options;
    options.jobs = 1;
    options.tasks = 2;
    t_Engine engine(OnePreset(), options);
    t_EncoderLog log;
    UseEncoderChain(engine, log, -1, 800, 20);
    engine.EnqueueSource(kSource);
    engine.EnqueueSource(kSource);
    mox::process::t_WakeSource wake;
    const std::vector<t_Pipeline*> pipelines = t_EngineTestAccess::Pipelines(engine);
    const t_Clock::time_point give_up = t_Clock::now() + milliseconds(20000);
    while (!pipelines[1]->WaitsForEncoder() && t_Clock::now() < give_up)
      engine.Drive(t_Clock::now() + milliseconds(20), &wake);
    ASSERT_TRUE(pipelines[1]->WaitsForEncoder());
    ASSERT_TRUE(pipelines[0]->HoldsEncoder());
    ASSERT_TRUE(pipelines[0]->child.Exists());
    EXPECT_EQ(engine.Tasks()[1].stage, t_TaskStage::WaitingForEncoder);
    if (stop) {
      engine.StopRunning();
      for (t_Pipeline* p : pipelines) {
        EXPECT_FALSE(p->child.Exists());
        EXPECT_TRUE(p->Idle());
        EXPECT_FALSE(p->HoldsEncoder());
        EXPECT_FALSE(p->WaitsForEncoder());
      }
      EXPECT_EQ(log.launches, 1);
      continue;
    }
    engine.TogglePause();
    EXPECT_EQ(engine.Tasks()[0].state, t_TaskState::Paused);
    const int launched = log.launches;
    // Longer than the encoder's own time: frozen, it has not ended.
    EXPECT_EQ(engine.Drive(t_Clock::now() + milliseconds(1200), &wake), t_DriveResult::Deadline);
    EXPECT_EQ(log.launches, launched);
    EXPECT_TRUE(pipelines[1]->WaitsForEncoder());
    EXPECT_EQ(pipelines[0]->child.Poll(), mox::process::t_WaitResult::Running);
    engine.TogglePause();
    EXPECT_EQ(engine.Drive(t_Clock::now() + milliseconds(60000), &wake), t_DriveResult::NoWork);
    for (const t_Task& task : engine.Tasks()) EXPECT_EQ(task.state, t_TaskState::Done);
    EXPECT_EQ(log.most_encoders, 1);
  }
}

}  // namespace
