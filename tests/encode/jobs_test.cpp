// SPDX-License-Identifier: GPL-2.0-or-later
// Real encoding with several jobs and more tasks than jobs: the encoder runs
// through a script that writes a line to a log as it starts and as it ends,
// with x264 itself in between, so that the log's count of encoders at once is
// never below the real one. For each job count the same queue gives the same
// streams as one job, each task in a workspace of its own.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "pipeline/engine.h"
#include "process/wake_source.h"
#include "sys/module.h"
#include "sys/paths.h"
#include "sys/text.h"
#include "tests/encode/encode_fixture.h"
#include "tests/pipeline/engine_access.h"
#include "tests/support/command.h"
#include "tests/support/temp_folder.h"

namespace {

using mox::sys::ToSystemName;
using mox::sys::ToUtf8;

// A script standing for the tool at `real`: logs "+NAME" to `log`, runs the
// tool with its arguments (after `pause`, to widen the window in which
// encoders meet), logs "-NAME" and ends as the tool did.
void WriteLoggingTool(const std::wstring& script, const std::wstring& real, const std::wstring& log,
                      const std::string& name, const std::string& pause) {
  ke_test::WriteFile(script, "#!/bin/sh\n"
                             "echo +" + name + " >> '" + ToSystemName(log) + "'\n"
                             "sleep " + pause + "\n"
                             "'" + ToSystemName(real) + "' \"$@\"\n"
                             "status=$?\n"
                             "echo -" + name + " >> '" + ToSystemName(log) + "'\n"
                             "exit $status\n");
  ASSERT_EQ(chmod(ToSystemName(script).c_str(), 0755), 0);
}

// The most intervals of `name` open at once in the log.
int MostAtOnce(const std::string& log, const std::string& name) {
  int open = 0;
  int most = 0;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    if (line == "+" + name) most = std::max(most, ++open);
    if (line == "-" + name) --open;
    start = end + 1;
  }
  return most;
}

class EncodeJobs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!ke_test::HaveProgram("ffmpeg") || !ke_test::HaveProgram("x264"))
      GTEST_SKIP() << "ffmpeg and x264 are needed (scripts/setup installs them)";
  }

  // Every result's streams, packet by packet (the files' own times differ
  // from run to run; what was encoded does not).
  std::map<std::wstring, std::string> Streams(const t_Engine& engine) {
    std::map<std::wstring, std::string> streams;
    for (const t_Task& task : engine.Tasks()) {
      const auto hash = ke_test::RunCommand({"ffmpeg", "-v", "error", "-i", "file:" + ToSystemName(task.result_path),
                                             "-map", "0", "-c", "copy", "-f", "streamhash", "-"});
      EXPECT_EQ(hash.exit_code, 0) << hash.output;
      streams[task.output_name] = hash.output;
    }
    return streams;
  }

  ke_test::t_TempFolder temp;
};

struct t_Case {
  size_t jobs;
  size_t tasks;  // 0: as many as jobs
};

TEST_F(EncodeJobs, NoMoreEncodersThanJobsAndTheSameStreamsAsOneJob) {
  const std::vector<std::wstring> clips = {temp / L"a.avi", temp / L"b.avi"};
  ke_test::MakeClip(clips[0], "96x64", true, "huffyuv");
  ke_test::MakeClip(clips[1], "128x96", true, "huffyuv");
  const std::wstring log = temp / L"encoders.log";
  const std::wstring tools = mox::sys::ProgramFolder();
  WriteLoggingTool(temp / L"x264.sh", tools + L"x264.exe", log, "v", "0.3");
  WriteLoggingTool(temp / L"naac.sh", tools + L"naac.exe", log, "a", "0");

  std::map<std::wstring, std::string> one_job;
  for (const t_Case& c : {t_Case{1, 0}, t_Case{1, 2}, t_Case{2, 0}, t_Case{2, 4}, t_Case{3, 6}}) {
    SCOPED_TRACE("jobs " + std::to_string(c.jobs) + ", tasks " + std::to_string(c.tasks));
    ke_test::WriteFile(log, "");
    t_EngineOptions options;
    options.jobs = c.jobs;
    options.tasks = c.tasks;
    t_Engine engine(ke_test::BuiltInPresets(), options);
    // Two presets for each clip: two tasks on one source at once; "preview"
    // has three passes, which hold their encoder from the first to the last.
    for (size_t i = 0; i < engine.Presets().size(); ++i) {
      const std::wstring& name = engine.Presets()[i].name;
      engine.SetPresetOn(i, name == L"express" || name == L"preview");
      // x264's one-pass rate control on several threads varies from run to
      // run by itself; on one thread the streams repeat exactly.
      ke_test::PresetToSet(engine, i).video_cmd += L" --threads 1";
    }
    ASSERT_EQ(engine.EnqueuePaths(clips), 4u);
    const std::vector<t_Pipeline*> pipelines = t_EngineTestAccess::Pipelines(engine);
    int workspaces_shared = 0;
    for (t_Pipeline* p : pipelines) {
      p->SetFirstStage([&](t_Pipeline& q) {
        q.Prepare();
        if (!q.tools_ready) return;
        for (const t_Pipeline* other : pipelines) {
          if (other != &q && other->workspace == q.workspace) ++workspaces_shared;
        }
        q.tool_paths[t_Pipeline::X264] = temp / L"x264.sh";
        q.tool_paths[t_Pipeline::Naac] = temp / L"naac.sh";
      });
    }
    mox::process::t_WakeSource wake;
    ASSERT_EQ(engine.Drive(std::chrono::steady_clock::now() + std::chrono::minutes(5), &wake), t_DriveResult::NoWork);
    for (const t_Task& task : engine.Tasks())
      ASSERT_EQ(task.state, t_TaskState::Done) << ToUtf8(task.output_name) << ": " << ToUtf8(ErrorText(task));
    EXPECT_EQ(workspaces_shared, 0);
    const std::string lines = ke_test::ReadFile(log);
    EXPECT_LE(MostAtOnce(lines, "v"), static_cast<int>(c.jobs)) << lines;
    EXPECT_EQ(MostAtOnce(lines, "v"), static_cast<int>(c.jobs)) << "the encoders did not meet\n" << lines;
    EXPECT_GE(MostAtOnce(lines, "a"), 1) << lines;

    const std::map<std::wstring, std::string> streams = Streams(engine);
    if (one_job.empty()) {
      one_job = streams;
      ASSERT_EQ(one_job.size(), 4u);
    } else {
      EXPECT_EQ(streams, one_job);
    }
    for (const t_Task& task : engine.Tasks()) mox::sys::IgnoreFailure(mox::sys::DeleteFilePath(task.result_path));
    for (const wchar_t* name : {L"TEMP Kivra Encoder", L"TEMP Kivra Encoder 2"})
      EXPECT_FALSE(mox::sys::PathExists(temp / name));
  }
}

TEST_F(EncodeJobs, AClipsSoundIsEncodedWhileItsVideoIs) {
  // One task, one encoder: the sound's tools run beside the encoder rather
  // than after it, and the result holds both streams.
  const std::wstring clip = temp / L"a.avi";
  ke_test::MakeClip(clip, "96x64", true, "huffyuv");
  const std::wstring log = temp / L"tools.log";
  const std::wstring tools = mox::sys::ProgramFolder();
  // The encoder waits a little before it starts: its run spans the sound's.
  WriteLoggingTool(temp / L"x264.sh", tools + L"x264.exe", log, "v", "1");
  WriteLoggingTool(temp / L"naac.sh", tools + L"naac.exe", log, "a", "0");
  ke_test::WriteFile(log, "");
  t_Engine engine(ke_test::BuiltInPresets(), t_EngineOptions{});
  for (size_t i = 0; i < engine.Presets().size(); ++i) engine.SetPresetOn(i, engine.Presets()[i].name == L"express");
  ASSERT_EQ(engine.EnqueuePaths({clip}), 1u);
  for (t_Pipeline* p : t_EngineTestAccess::Pipelines(engine)) {
    p->SetFirstStage([&](t_Pipeline& q) {
      q.Prepare();
      if (!q.tools_ready) return;
      q.tool_paths[t_Pipeline::X264] = temp / L"x264.sh";
      q.tool_paths[t_Pipeline::Naac] = temp / L"naac.sh";
    });
  }
  mox::process::t_WakeSource wake;
  ASSERT_EQ(engine.Drive(std::chrono::steady_clock::now() + std::chrono::minutes(5), &wake), t_DriveResult::NoWork);
  const t_Task& task = engine.Tasks().at(0);
  ASSERT_EQ(task.state, t_TaskState::Done) << ToUtf8(ErrorText(task));
  EXPECT_TRUE(task.audio_left_out.empty()) << ToUtf8(task.audio_left_out);
  const std::string lines = ke_test::ReadFile(log);
  ASSERT_NE(lines.find("+a"), std::string::npos) << lines;
  ASSERT_NE(lines.find("-v"), std::string::npos) << lines;
  EXPECT_LT(lines.find("+a"), lines.find("-v")) << "the sound waited for the video\n" << lines;
  const auto streams = ke_test::RunCommand({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name", "-of",
                                            "csv=p=0", "file:" + ToSystemName(task.result_path)});
  EXPECT_EQ(streams.output, "h264\naac\n");
}

}  // namespace
