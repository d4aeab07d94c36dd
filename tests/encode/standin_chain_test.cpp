// SPDX-License-Identifier: GPL-2.0-or-later
// The whole chain on Windows, from Prepare to Done, with the tools the
// program carries; in a build without the real tools those are the build's
// stand-ins, which honour the command lines and write placeholder files.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "pipeline/engine.h"
#include "presets/config.h"
#include "sys/handle_win32.h"
#include "sys/module.h"
#include "sys/paths.h"
#include "sys/text.h"
#include "sys/windows_version.h"
#include "tests/pipeline/engine_access.h"
#include "tests/support/avi_builder.h"
#include "tests/support/preset_maker.h"
#include "tests/support/temp_folder.h"

namespace {

using ke_test::t_TempFolder;

t_Preset Express() {
  return ke_test::MakePreset(L"express")
      .Audio(L" -q 0.5")
      .Video(L" --preset fast --log-level none --quiet")
      .Passes(2)
      .Bitrates(1500, 5000)
      .Resize(L"spline");
}

// Makes the stand-in named `tool` exit with `code` (empty: none fails).
void FailTool(const wchar_t* setting) { SetEnvironmentVariableW(L"KE_STANDIN_FAIL", setting); }

class StandInChain : public ::testing::Test {
 protected:
  // Workspaces go as the window program removes them on this system.
  StandInChain() : engine({Express()}, mox::sys::Windows7OrLater()) {
    ke_test::FirstPipeline(engine).reset_wait = std::chrono::milliseconds(0);
  }
  ~StandInChain() override { FailTool(nullptr); }

  void Run() {
    for (int i = 0; i < 3000 && engine.HasWork(); ++i) {
      engine.SchedulerTick();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(engine.HasWork());
  }

  t_TempFolder temp;
  t_Engine engine;
};

TEST_F(StandInChain, AnAviWithSoundBecomesAResultBesideIt) {
  ke_test::t_AviShape shape;
  shape.audio = true;
  ke_test::WriteFile(temp / L"clip one.avi", ke_test::MakeAvi(shape));
  engine.EnqueuePaths({temp / L"clip one.avi"});
  Run();
  const t_Task& task = engine.Tasks()[0];
  ASSERT_EQ(task.state, t_TaskState::Done) << mox::sys::ToUtf8(ErrorText(task));
  EXPECT_EQ(task.progress, 100);
  EXPECT_EQ(task.result_path, temp / L"clip one_express.mp4");
  EXPECT_TRUE(mox::sys::PathExists(task.result_path));
  EXPECT_FALSE(mox::sys::PathExists(temp / L"TEMP Kivra Encoder"));
  EXPECT_NE(task.started, 0);
  EXPECT_GE(task.finished, task.started);
}

TEST_F(StandInChain, AFailingEncoderFailsTheTaskWithItsExitCode) {
  ke_test::WriteFile(temp / L"a.avi", ke_test::MakeAvi({}));
  FailTool(L"x264:3");
  engine.EnqueuePaths({temp / L"a.avi"});
  Run();
  EXPECT_EQ(engine.Tasks()[0].state, t_TaskState::Error);
  EXPECT_EQ(ErrorText(engine.Tasks()[0]), L"x264 returned an error ( 3 )");
  // What the encoder wrote last is kept for the front-end: the stand-in's
  // last five status lines, the 100 % line last.
  const std::wstring& lines = engine.Tasks()[0].tool_output;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), L'\n'), 4) << std::string(lines.begin(), lines.end());
  EXPECT_EQ(lines.substr(lines.rfind(L'\n') + 1, 24), L"[100.0%] 100/100 frames,")
      << std::string(lines.begin(), lines.end());
  EXPECT_FALSE(mox::sys::PathExists(temp / L"a_express.mp4"));
  EXPECT_FALSE(mox::sys::PathExists(temp / L"TEMP Kivra Encoder"));
}

// A failing AAC encoder or multiplexer is no property of the sound (a full
// disk, no handles left): the task fails with the tool's words and an earlier
// result with its sound stays as it was.
TEST_F(StandInChain, AFailingSoundToolFailsTheTaskAndKeepsTheEarlierResult) {
  for (const wchar_t* tool : {L"naac", L"m4bx"}) {
    SCOPED_TRACE(mox::sys::ToUtf8(tool));
    ke_test::t_AviShape shape;
    shape.audio = true;
    ke_test::WriteFile(temp / L"a.avi", ke_test::MakeAvi(shape));
    ke_test::WriteFile(temp / L"a_express.mp4", "the earlier result");
    FailTool((std::wstring(tool) + L":1").c_str());
    engine.EnqueuePaths({temp / L"a.avi"});
    Run();
    const t_Task& task = engine.Tasks().back();
    EXPECT_EQ(task.state, t_TaskState::Error);
    EXPECT_EQ(ErrorText(task), L"failed to make the sound ( " + std::wstring(tool) +
                                   L".exe returned 1: failing with exit code 1 as KE_STANDIN_FAIL asks )");
    EXPECT_TRUE(task.audio_left_out.empty());
    EXPECT_EQ(ke_test::ReadFile(temp / L"a_express.mp4"), "the earlier result");
    EXPECT_FALSE(mox::sys::PathExists(temp / L"TEMP Kivra Encoder"));
  }
}

TEST_F(StandInChain, AScriptIsWrappedProbedAndEncoded) {
  ke_test::WriteFile(temp / L"s.avs", "Version()");
  engine.EnqueuePaths({temp / L"s.avs"});
  Run();
  ASSERT_EQ(engine.Tasks()[0].state, t_TaskState::Done) << mox::sys::ToUtf8(ErrorText(engine.Tasks()[0]));
  EXPECT_TRUE(mox::sys::PathExists(temp / L"s_express.mp4"));
  EXPECT_EQ(ke_test::ReadFile(temp / L"s.avs"), "Version()");
}

TEST_F(StandInChain, AFailingScriptWrapperFailsTheTask) {
  ke_test::WriteFile(temp / L"s.avs", "Version()");
  FailTool(L"makeAVIS:1");
  engine.EnqueuePaths({temp / L"s.avs"});
  Run();
  EXPECT_EQ(ErrorText(engine.Tasks()[0]), L"makeAVIS returned an error ( 1 )");
}

TEST_F(StandInChain, AnUnsupportedAviFailsAtAnalysis) {
  ke_test::t_AviShape shape;
  shape.compression = "XVID";
  ke_test::WriteFile(temp / L"x.avi", ke_test::MakeAvi(shape));
  engine.EnqueuePaths({temp / L"x.avi"});
  Run();
  // The compression code found is named.
  EXPECT_EQ(ErrorText(engine.Tasks()[0]), L"unsupported file type ( XVID )");
  EXPECT_FALSE(mox::sys::PathExists(temp / L"TEMP Kivra Encoder"));
}

TEST_F(StandInChain, ALeftOverWorkspaceIsRemovedAndAnEarlierResultReplaced) {
  ke_test::WriteFile(temp / L"a.avi", ke_test::MakeAvi({}));
  // What a killed run leaves: the mark of the program's own working folder
  // and its files, one of them read-only.
  ke_test::MakeFolder(temp / L"TEMP Kivra Encoder");
  ke_test::WriteFile(temp / (L"TEMP Kivra Encoder\\" + std::wstring(t_Pipeline::kWorkspaceMark)), "");
  ke_test::WriteFile(temp / L"TEMP Kivra Encoder\\v.mp4", "junk");
  ASSERT_TRUE(ke_test::SetReadOnly(temp / L"TEMP Kivra Encoder\\v.mp4"));
  ke_test::WriteFile(temp / L"a_express.mp4", "an earlier result");
  engine.EnqueuePaths({temp / L"a.avi"});
  Run();
  ASSERT_EQ(engine.Tasks()[0].state, t_TaskState::Done);
  EXPECT_NE(ke_test::ReadFile(temp / L"a_express.mp4"), "an earlier result");
  EXPECT_FALSE(mox::sys::PathExists(temp / L"TEMP Kivra Encoder"));
}

TEST_F(StandInChain, RemovingTheActiveTaskStopsItsToolAndRemovesTheWorkspace) {
  ke_test::WriteFile(temp / L"a.avi", ke_test::MakeAvi({}));
  SetEnvironmentVariableW(L"KE_STANDIN_DELAY_MS", L"2000");
  engine.EnqueuePaths({temp / L"a.avi"});
  uint32_t pid = 0;
  for (int i = 0; i < 1000 && pid == 0; ++i) {
    engine.SchedulerTick();
    const t_Pipeline& p = ke_test::FirstPipeline(engine);
    if (p.child.Exists() && p.pass_counter == 1) pid = p.child.ProcessId();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  SetEnvironmentVariableW(L"KE_STANDIN_DELAY_MS", nullptr);
  ASSERT_NE(pid, 0u);
  engine.Remove({engine.Tasks()[0].serial});
  const mox::sys::t_Handle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
  if (process) {
    EXPECT_EQ(WaitForSingleObject(process.Get(), 2000), WAIT_OBJECT_0);
  }
  EXPECT_FALSE(mox::sys::PathExists(temp / L"TEMP Kivra Encoder"));
}

// A result name longer than the file system takes fails in Prepare, before
// any tool runs, with the system's error as detail; no probe file is left.
TEST_F(StandInChain, AResultNameTooLongFailsBeforeEncoding) {
  const std::wstring name(244, L'n');  // with "_express.mp4" beyond 255
  ke_test::WriteFile(temp / (name + L".avi"), ke_test::MakeAvi({}));
  std::wstring after_prepare;
  ke_test::FirstPipeline(engine).SetFirstStage([&after_prepare](t_Pipeline& p) {
    p.Prepare();
    after_prepare = p.ActiveTask() == nullptr ? L"" : StageText(*p.ActiveTask());
  });
  engine.EnqueuePaths({temp / (name + L".avi")});
  Run();
  const t_Task& task = engine.Tasks()[0];
  EXPECT_EQ(task.state, t_TaskState::Error);
  const std::wstring prefix = L"problem with source file path ( ";
  EXPECT_EQ(ErrorText(task).rfind(prefix, 0), 0u) << mox::sys::ToUtf8(ErrorText(task));
  EXPECT_NE(ErrorText(task), L"problem with source file path");
  EXPECT_TRUE(after_prepare.empty());  // the task had ended inside Prepare
  EXPECT_FALSE(mox::sys::PathExists(temp / (name + L"_express.mp4")));
  EXPECT_FALSE(mox::sys::PathExists(temp / L"TEMP Kivra Encoder"));
}

}  // namespace
