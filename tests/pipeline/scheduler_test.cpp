// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "pipeline/engine.h"
#include "sys/paths.h"
#include "tests/pipeline/engine_access.h"
#include "tests/support/preset_maker.h"
#include "tests/support/temp_folder.h"

namespace {

using ke_test::t_TempFolder;

// Records what the engine tells its front-end.
class t_Recorder : public t_EngineEvents {
 public:
  // Serials are kept in order of arrival with repeats, so a test can compare the whole vector and
  // notice an extra or missing notification.
  void TaskChanged(uint64_t serial) override { changed.push_back(serial); }
  void RefreshTitle() override { ++titles; }
  void AfterQueue() override { ++after_queue; }
  std::vector<uint64_t> changed;
  int titles = 0;
  int after_queue = 0;
};

// Only the first preset is ticked; `Off()` leaves "b" unticked. Until `SetPresetOn(1, true)` is
// called, `EnqueueSource` therefore makes one task per source.
std::vector<t_Preset> TwoPresets() {
  return {ke_test::MakePreset(L"a"), ke_test::MakePreset(L"b").Video(L" --a").Off()};
}

// A one-character string rather than a bare character, so it can be joined to wide literals with
// `+`. It has to stay above `kSource`, because namespace-scope constants in one file are
// initialized in the order they are defined.
const std::wstring kSep(1, mox::sys::kPathSeparator);
const std::wstring kSource = L"D:" + kSep + L"clips" + kSep + L"a.avi";

// Drives an engine by hand: time passes for it only when a test calls `SchedulerTick`, so each
// expectation can name the exact tick at which something happens.
class Scheduler : public ::testing::Test {
 protected:
  // The engine is given the recorder's address. `recorder` is declared before `engine`, so it is
  // constructed first and destroyed last, and the engine can report to it for its whole life.
  Scheduler() : engine(TwoPresets(), false, &recorder) {
    // With no wait, a finished task's workspace goes in the same tick and the next tick can pick
    // another task. The tests that count ticks depend on this.
    ke_test::FirstPipeline(engine).reset_wait = std::chrono::milliseconds(0);
  }

  // A chain of `steps` stages that each count themselves; the last completes.
  void UseCountingChain(int steps) {
    // The chain restarts at step 1 for every task that enters its first stage, while `steps_run`
    // keeps counting across tasks.
    ke_test::FirstPipeline(engine).SetFirstStage([this, steps](t_Pipeline& p) { Step(p, 1, steps); });
  }
  // Each step runs once and names its successor, so a chain of 3 goes Step 1, Step 2, Step 3 and
  // then `Complete`. `steps` must be at least 1: with 0, `n` would start beyond it and the chain
  // would not end.
  void Step(t_Pipeline& p, int n, int steps) {
    ++steps_run;
    // Being picked leaves a task Pending; in these tests it is the stage that moves it to
    // Processing.
    p.ActiveTask()->state = t_TaskState::Processing;
    // Returning here keeps the last step from setting a further stage after the task has ended.
    if (n == steps) return p.Complete();
    p.SetNextStage([this, n, steps](t_Pipeline& q) { Step(q, n + 1, steps); });
  }

  // Keep this above `engine`; swapping the two would destroy the recorder while the engine still
  // holds its address.
  t_Recorder recorder;
  t_Engine engine;
  int steps_run = 0;
};

TEST_F(Scheduler, EmptyQueueOrNoPendingTaskChangesNothing) {
  for (int i = 0; i < 3; ++i) engine.SchedulerTick();
  EXPECT_EQ(recorder.after_queue, 0);
  engine.EnqueueSource(kSource);
  // The queue now holds a task but no pending one, which must count the same as an empty queue:
  // nothing is picked, so the after-queue action is never armed.
  ke_test::SetTask(engine, 0, t_TaskState::Done, 100);
  for (int i = 0; i < 3; ++i) engine.SchedulerTick();
  EXPECT_EQ(recorder.after_queue, 0);
  EXPECT_TRUE(ke_test::FirstPipeline(engine).Idle());
  EXPECT_FALSE(engine.QueueStarted());
}

TEST_F(Scheduler, EnqueueMakesOneTaskPerTickedPreset) {
  EXPECT_EQ(engine.EnqueueSource(kSource), 1u);
  engine.SetPresetOn(1, true);
  EXPECT_EQ(engine.EnqueueSource(kSource), 2u);
  ASSERT_EQ(engine.Tasks().size(), 3u);
  // Index 2 is the second task of the second call, made for preset "b": the stem "a" of a.avi
  // followed by "_b".
  EXPECT_EQ(engine.Tasks()[2].output_name, L"a_b");
  // Comparing addresses shows that the task refers to the engine's own preset; an equal copy would
  // not pass.
  EXPECT_EQ(&engine.Tasks()[2].Preset(), &engine.Presets()[1]);
  EXPECT_FALSE(engine.SetPresetOn(2, true));  // no such preset
  EXPECT_EQ(engine.Presets().size(), 2u);
}

// A kept queue comes back with the presets it named, ticked or not; a task
// whose preset is gone is left out.
TEST_F(Scheduler, RestoreBringsBackPendingAndFailedTasksByPresetName) {
  // The detail, path and found text are all non-empty and different, so a field that is dropped or
  // swapped on restore shows up below.
  const t_TaskFailure failure{t_TaskError::HardLinkFailed, 5, L"D:" + kSep + L"x", L"FFVH"};
  const uint64_t pending = engine.Restore(L"b", kSource);  // "b" is not ticked
  const uint64_t failed = engine.Restore(L"a", kSource, &failure);
  // 0 is the answer for a task that was not added, and the queue size checked next confirms that
  // no placeholder was left behind.
  EXPECT_EQ(engine.Restore(L"gone", kSource), 0u);
  ASSERT_EQ(engine.Tasks().size(), 2u);
  EXPECT_EQ(engine.Tasks()[0].serial, pending);
  EXPECT_EQ(&engine.Tasks()[0].Preset(), &engine.Presets()[1]);
  EXPECT_EQ(engine.Tasks()[0].state, t_TaskState::Pending);
  const t_Task& task = engine.Tasks()[1];
  EXPECT_EQ(task.serial, failed);
  EXPECT_EQ(task.state, t_TaskState::Error);
  EXPECT_EQ(task.error_code, t_TaskError::HardLinkFailed);
  EXPECT_EQ(task.error_detail, 5u);
  EXPECT_EQ(task.error_path, L"D:" + kSep + L"x");
  EXPECT_EQ(task.error_found, L"FFVH");
}

TEST_F(Scheduler, OneStageStepPerTickThenAfterQueueExactlyOnce) {
  // Three steps take four ticks: one to pick the task and one for each step.
  UseCountingChain(3);
  engine.EnqueueSource(kSource);

  engine.SchedulerTick();  // picks the task; its first stage runs next tick
  EXPECT_EQ(ke_test::RunningTask(engine), &engine.Tasks()[0]);
  EXPECT_EQ(engine.Tasks()[0].state, t_TaskState::Pending);
  EXPECT_TRUE(engine.QueueStarted());
  EXPECT_EQ(steps_run, 0);

  for (int tick = 1; tick <= 3; ++tick) {
    engine.SchedulerTick();
    EXPECT_EQ(steps_run, tick);
  }
  EXPECT_EQ(engine.Tasks()[0].state, t_TaskState::Done);
  EXPECT_EQ(engine.Tasks()[0].progress, 100);
  EXPECT_NE(engine.Tasks()[0].finished, 0);
  EXPECT_TRUE(ke_test::FirstPipeline(engine).Idle());
  const uint64_t serial = engine.Tasks()[0].serial;
  // Four ticks have passed but only three changes were reported, all for the one task.
  EXPECT_EQ(recorder.changed, (std::vector<uint64_t>{serial, serial, serial}));
  EXPECT_EQ(recorder.titles, 3);

  // The tick that completes the last task does not run the action itself. The following tick finds
  // nothing pending, calls `AfterQueue` once and clears `QueueStarted`, which is why later ticks
  // stay quiet.
  EXPECT_EQ(recorder.after_queue, 0);
  engine.SchedulerTick();
  EXPECT_EQ(recorder.after_queue, 1);
  EXPECT_FALSE(engine.QueueStarted());
  engine.SchedulerTick();
  engine.SchedulerTick();
  EXPECT_EQ(recorder.after_queue, 1);
}

TEST_F(Scheduler, PausedTicksDoNothing) {
  UseCountingChain(2);
  engine.EnqueueSource(kSource);
  engine.SchedulerTick();
  engine.SchedulerTick();
  ASSERT_EQ(steps_run, 1);
  t_EngineTestAccess::SetPaused(engine, true);  // the tick's own check, without TogglePause's step
  for (int i = 0; i < 5; ++i) engine.SchedulerTick();
  EXPECT_EQ(steps_run, 1);
  EXPECT_EQ(ke_test::RunningTask(engine), &engine.Tasks()[0]);
  t_EngineTestAccess::SetPaused(engine, false);
  // The chain resumes where it stood: this is step 2 of 2, so one tick is enough to finish the
  // task.
  engine.SchedulerTick();
  EXPECT_EQ(engine.Tasks()[0].state, t_TaskState::Done);
}

// Counts the steps across a pause: one from the ticks, a second from pausing, none from the paused
// tick, and the third from resuming, which completes the chain of 3.
TEST_F(Scheduler, PausingWithoutToolRunsTheStageOnceAndKeepsTheState) {
  UseCountingChain(3);
  engine.EnqueueSource(kSource);
  engine.SchedulerTick();
  engine.SchedulerTick();
  engine.TogglePause();  // no tool runs: one step, state unchanged
  EXPECT_TRUE(engine.Paused());
  EXPECT_EQ(steps_run, 2);
  EXPECT_EQ(engine.Tasks()[0].state, t_TaskState::Processing);
  engine.SchedulerTick();
  EXPECT_EQ(steps_run, 2);
  engine.TogglePause();  // resuming runs one more step
  EXPECT_FALSE(engine.Paused());
  EXPECT_EQ(steps_run, 3);
  EXPECT_EQ(engine.Tasks()[0].state, t_TaskState::Done);
}

TEST_F(Scheduler, DoneAndFailedTasksArePassedOverAndTheScanStartsAtTheFront) {
  // With a single step, a task that is picked in one tick is done in the next.
  UseCountingChain(1);
  for (int i = 0; i < 3; ++i) engine.EnqueueSource(kSource);
  ke_test::SetTask(engine, 0, t_TaskState::Error, 0);
  engine.SchedulerTick();
  EXPECT_EQ(ke_test::RunningTask(engine), &engine.Tasks()[1]);
  engine.SchedulerTick();
  EXPECT_EQ(engine.Tasks()[1].state, t_TaskState::Done);
  // A task put ahead of the remaining one runs first.
  auto& tasks = t_EngineTestAccess::Tasks(engine);
  // The order is now new, Error, Done, Pending. A scan that went on from the last finished task
  // would pick index 3; one that starts at the front picks index 0.
  tasks.insert(tasks.begin(), t_Task(engine.Presets()[0], kSource));
  engine.SchedulerTick();
  EXPECT_EQ(ke_test::RunningTask(engine), &engine.Tasks()[0]);
}

TEST_F(Scheduler, FailEndsTheTaskWithItsTextAndRemovesTheWorkspace) {
  t_TempFolder temp;
  // `/` binds tighter than `+`, so the separator ends up at the end of the path. File names are
  // appended to `workspace` directly and need it there.
  const std::wstring workspace = temp / L"ws" + kSep;
  ke_test::MakeFolder(workspace);
  ke_test::WriteFile(workspace + L"v.mp4", "v");
  // The lambda captures locals by reference, which holds because the stage runs only in the ticks
  // below, inside this test's scope.
  ke_test::FirstPipeline(engine).SetFirstStage([&](t_Pipeline& p) {
    p.workspace = workspace;
    p.final_file = workspace + L"out.mp4";
    p.ActiveTask()->progress = 46;
    p.Fail(t_TaskError::HardLinkFailed, 5);
  });
  engine.EnqueueSource(kSource);
  engine.SchedulerTick();
  engine.SchedulerTick();
  const t_Task& task = engine.Tasks()[0];
  EXPECT_EQ(task.state, t_TaskState::Error);
  // The text combines the error code's words with the detail 5 that was passed to `Fail`.
  EXPECT_EQ(ErrorText(task), L"failed to create hard link ( 5 )");
  EXPECT_EQ(task.progress, 46);  // kept as reached
  EXPECT_TRUE(task.result_path.empty());
  EXPECT_NE(task.finished, 0);
  // The folder is already gone after the failing tick because the fixture sets `reset_wait` to
  // zero; the next test covers a real wait.
  EXPECT_FALSE(mox::sys::PathExists(workspace));
  // The pipeline is used again for later tasks, so the paths and the pass counter of this one must
  // not remain in it.
  EXPECT_TRUE(ke_test::FirstPipeline(engine).workspace.empty());
  EXPECT_TRUE(ke_test::FirstPipeline(engine).final_file.empty());
  EXPECT_TRUE(ke_test::FirstPipeline(engine).Idle());
  EXPECT_EQ(ke_test::FirstPipeline(engine).pass_counter, 0);
}

// The wait before a workspace is removed passes through the scheduler: the
// step that ends the task leaves the workspace (and the next task waits); a
// tick after the wait removes it, paused or not, and the next task is picked
// after that once the queue runs.
TEST_F(Scheduler, TheWaitBeforeRemovingAWorkspaceIsAStepNotASleep) {
  t_TempFolder temp;
  const std::wstring workspace = temp / L"ws" + kSep;
  // Replaces the fixture's zero so that the state between the failure and the removal of the
  // folder can be observed.
  ke_test::FirstPipeline(engine).reset_wait = std::chrono::milliseconds(300);
  ke_test::FirstPipeline(engine).SetFirstStage([&](t_Pipeline& p) {
    ke_test::MakeFolder(workspace);
    ke_test::WriteFile(workspace + L"v.mp4", "v");
    p.workspace = workspace;
    p.Fail(t_TaskError::HardLinkFailed, 5);
  });
  engine.EnqueueSource(kSource);
  engine.EnqueueSource(kSource);
  engine.SchedulerTick();
  engine.SchedulerTick();  // the first task fails
  EXPECT_EQ(engine.Tasks()[0].state, t_TaskState::Error);
  EXPECT_TRUE(mox::sys::PathExists(workspace + L"v.mp4"));
  // In between, no task is running, yet the pipeline is not idle and the engine still reports
  // work. A caller that looked only at `RunningSerials` would stop ticking too early and leave the
  // workspace behind.
  EXPECT_TRUE(engine.RunningSerials().empty());
  EXPECT_FALSE(ke_test::FirstPipeline(engine).Idle());
  EXPECT_TRUE(engine.HasWork());
  // The wait began in the failing tick, and `sleep_for` blocks for at least the given time, so the
  // wait is over by the next tick.
  std::this_thread::sleep_for(ke_test::FirstPipeline(engine).reset_wait);
  engine.TogglePause();  // no task is active: nothing is stepped
  engine.SchedulerTick();  // the wait has passed: the workspace goes
  EXPECT_FALSE(mox::sys::PathExists(workspace));
  EXPECT_TRUE(ke_test::FirstPipeline(engine).Idle());
  engine.SchedulerTick();
  EXPECT_TRUE(engine.RunningSerials().empty());  // paused: nothing is picked
  engine.TogglePause();
  engine.SchedulerTick();
  EXPECT_EQ(ke_test::RunningTask(engine), &engine.Tasks()[1]);
}

TEST_F(Scheduler, CompleteRecordsTheResultPath) {
  ke_test::FirstPipeline(engine).SetFirstStage([](t_Pipeline& p) {
    p.result_path = L"D:" + kSep + L"clips" + kSep + L"a_a.mp4";
    p.Complete();
  });
  engine.EnqueueSource(kSource);
  engine.SchedulerTick();
  engine.SchedulerTick();
  EXPECT_EQ(engine.Tasks()[0].result_path, L"D:" + kSep + L"clips" + kSep + L"a_a.mp4");
  // The path has moved to the task; the pipeline starts the next one without it.
  EXPECT_TRUE(ke_test::FirstPipeline(engine).result_path.empty());
}

TEST_F(Scheduler, RemovingTheActiveTaskDisarmsTheAfterQueueAction) {
  // Only the first of five steps has run when the task is removed, so it is still active at that
  // point.
  UseCountingChain(5);
  engine.EnqueueSource(kSource);
  engine.EnqueueSource(kSource);
  engine.SchedulerTick();
  engine.SchedulerTick();
  ke_test::RemoveAt(engine, 0);
  EXPECT_TRUE(ke_test::FirstPipeline(engine).Idle());
  // Removal clears the flag even though another task is still pending. Once that one is removed
  // too, the ticks find nothing to do and the action must not run for a queue the user emptied.
  EXPECT_FALSE(engine.QueueStarted());
  EXPECT_EQ(engine.Tasks().size(), 1u);
  ke_test::RemoveAt(engine, 0);
  for (int i = 0; i < 3; ++i) engine.SchedulerTick();
  EXPECT_EQ(recorder.after_queue, 0);
}

TEST_F(Scheduler, AfterRemovalAnotherPickedTaskArmsTheActionAgain) {
  UseCountingChain(1);
  engine.EnqueueSource(kSource);
  engine.EnqueueSource(kSource);
  // Tick by tick: this one picks the first task, the next picks the other after the removal, the
  // third completes it, and the fourth runs the after-queue action.
  engine.SchedulerTick();
  ke_test::RemoveAt(engine, 0);  // the running one
  engine.SchedulerTick();  // picks the other
  engine.SchedulerTick();  // done
  engine.SchedulerTick();
  EXPECT_EQ(recorder.after_queue, 1);
}

TEST_F(Scheduler, TheRunningTaskStaysTheSameWhenTheQueueGrowsOrShrinks) {
  // Long enough that no task completes during this test's few ticks, so a change of running task
  // can come only from the queue being edited.
  UseCountingChain(50);
  engine.EnqueueSource(kSource);
  engine.EnqueueSource(kSource);
  engine.SchedulerTick();
  engine.SchedulerTick();
  engine.SchedulerTick();  // task 0 running
  ke_test::RemoveAt(engine, 0);  // the running one: aborted
  engine.SchedulerTick();  // task (formerly 1) running at index 0
  ASSERT_EQ(ke_test::RunningTask(engine), &engine.Tasks()[0]);
  const uint64_t running = engine.Tasks()[0].serial;
  auto& tasks = t_EngineTestAccess::Tasks(engine);
  // Shifts the running task from index 0 to index 1, so a remembered index would now name the
  // wrong task.
  tasks.insert(tasks.begin(), t_Task(engine.Presets()[0], kSource));
  for (int i = 0; i < 200; ++i) engine.EnqueueSource(kSource);  // reallocates many times
  // The serial read before the queue changed still identifies the running task, whatever its
  // position.
  EXPECT_EQ(engine.RunningSerials(), std::vector<uint64_t>{running});
  EXPECT_EQ(ke_test::RunningTask(engine), &engine.Tasks()[1]);
  ke_test::RemoveAt(engine, 0);  // before the running one
  EXPECT_EQ(ke_test::RunningTask(engine), &engine.Tasks()[0]);
  EXPECT_TRUE(engine.IsRunning(running));
  engine.SchedulerTick();  // the stage runs on the right element (ASan would object otherwise)
  // The step writes its state through `ActiveTask`; the neighbour that is still Pending shows that
  // the write reached the right task.
  EXPECT_EQ(engine.Tasks()[0].state, t_TaskState::Processing);
  EXPECT_EQ(engine.Tasks()[1].state, t_TaskState::Pending);
}

TEST_F(Scheduler, TheRealFirstStageFailsUnsupportedKindBeforePathProblem) {
  ke_test::FirstPipeline(engine).SetFirstStage(&t_Pipeline::Prepare);
  t_EngineTestAccess::Add(engine, t_Task(engine.Presets()[0], L"a.mp4"));     // kind 0 and no folder
  t_EngineTestAccess::Add(engine, t_Task(engine.Presets()[0], L"clip.avi"));  // bare file name
  // Has a folder, but the four-letter extension gives it a path problem as well as an unsupported
  // kind, so here too the kind must be reported first. Only the bare clip.avi fails for its path.
  t_EngineTestAccess::Add(engine, t_Task(engine.Presets()[0], L"D:" + kSep + L"c" + kSep + L"x.avix"));
  // Two ticks for each of the three tasks: one picks it, the next fails it.
  for (int i = 0; i < 6; ++i) engine.SchedulerTick();
  EXPECT_EQ(ErrorText(engine.Tasks()[0]), L"unsupported file type");
  EXPECT_EQ(ErrorText(engine.Tasks()[1]), L"problem with source file path");
  EXPECT_EQ(ErrorText(engine.Tasks()[2]), L"unsupported file type");
  for (const t_Task& task : engine.Tasks()) {
    EXPECT_EQ(task.state, t_TaskState::Error);
    EXPECT_NE(task.started, 0);
  }
}

// The last guard before anything is written: whatever suffix a preset got
// past the configuration, a result name that is not a plain name inside the
// source's folder fails the task before its workspace exists.
TEST_F(Scheduler, ARealPrepareRefusesAResultNameThatLeavesTheSourcesFolder) {
  t_TempFolder temp;
  ke_test::WriteFile(temp / L"clip.avi", std::string(300, 'x'));
  // Makes "clip_x/.." a path that resolves, so the result name would really lead somewhere if it
  // were accepted.
  ke_test::MakeFolder(temp / L"clip_x");
  // Added to the stem "clip", these give names such as "clip_x/../escaped" and "clip/sub". The
  // second uses the platform's separator, so on Windows both kinds of slash are tried.
  std::vector<std::wstring> suffixes = {L"_x/../escaped", L"_x" + kSep + L".." + kSep + L"escaped", L"/sub"};
#ifdef _WIN32
  // On Windows a colon in a file name addresses an alternate data stream of the file instead of a
  // file of that name.
  suffixes.push_back(L"_x:stream");
#endif
  for (const std::wstring& suffix : suffixes) {
    t_Preset preset = engine.Presets()[0];
    preset.suffix = suffix;
    t_EngineTestAccess::Add(engine, t_Task(preset, temp / L"clip.avi"));
    ke_test::FirstPipeline(engine).SetFirstStage(&t_Pipeline::Prepare);
    // Four ticks are an upper bound; the loop ends early once the failed task leaves no work.
    for (int i = 0; i < 4 && engine.HasWork(); ++i) engine.SchedulerTick();
    const t_Task& task = engine.Tasks().back();
    EXPECT_EQ(task.state, t_TaskState::Error);
    EXPECT_EQ(ErrorText(task), L"problem with source file path");
    EXPECT_FALSE(mox::sys::PathExists(temp / L"TEMP Kivra Encoder"));
    // The task refers to `preset`, which is local to this round, so the queue has to be emptied
    // before `preset` goes out of scope.
    engine.Clear();
  }
}

}  // namespace
