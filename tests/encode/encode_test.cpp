// SPDX-License-Identifier: GPL-2.0-or-later
// Real encoding on Linux: clips made by ffmpeg, the built-in presets, the
// tool set beside the test program, and the results read back by ffprobe.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pipeline/engine.h"
#include "presets/config.h"
#include "sys/module.h"
#include "sys/paths.h"
#include "sys/text.h"
#include "sys/version.h"
#include "tests/support/command.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_folder.h"
#include "tests/support/utvideo10.h"

#include "tests/encode/encode_fixture.h"

namespace {

using ke_test::Encode;
using ke_test::MakeClip;
using ke_test::Probe;
using ke_test::t_TempFolder;
using mox::sys::FromSystemName;
using mox::sys::FromUtf8;
using mox::sys::ToSystemName;
using mox::sys::ToUtf8;

struct t_Expected {
  uint32_t width;
  uint32_t height;
  const char* profile;
  bool audio;
};

TEST_F(Encode, EveryBuiltInPresetFromHuffyuvWithSoundAndRawWithout) {
  const std::wstring sound = temp / L"sound.avi";
  const std::wstring silent = temp / L"silent.avi";
  MakeClip(sound, "512x384", true, "huffyuv");
  MakeClip(silent, "176x144", false, "rawvideo");
  const std::string sound_bytes = ke_test::ReadFile(sound);
  const std::string silent_bytes = ke_test::ReadFile(silent);
  ke_test::TickAllPresets(engine);
  ASSERT_EQ(engine.EnqueuePaths({sound, silent}), 8u);
  Tick();

  const std::map<std::wstring, t_Expected> expected = {
      {L"sound_preview", {480, 360, "High", true}},   {L"sound_standart", {512, 384, "High", true}},
      {L"sound_deluxe", {512, 384, "High 10", true}}, {L"sound_express", {512, 384, "High", true}},
      {L"silent_preview", {176, 144, "High", false}}, {L"silent_standart", {176, 144, "High", false}},
      {L"silent_deluxe", {176, 144, "High 10", false}}, {L"silent_express", {176, 144, "High", false}},
  };
  for (const t_Task& task : engine.Tasks()) {
    SCOPED_TRACE(ToUtf8(task.output_name));
    ASSERT_EQ(task.state, t_TaskState::Done) << ToUtf8(ErrorText(task));
    EXPECT_EQ(task.progress, 100);
    EXPECT_EQ(task.result_path, temp / (task.output_name + L".mp4"));
    const t_Expected& want = expected.at(task.output_name);
    auto probe = Probe(task.result_path);
    EXPECT_EQ(probe["video.codec_name"], "h264");
    EXPECT_EQ(probe["video.profile"], want.profile);
    EXPECT_EQ(probe["video.width"], std::to_string(want.width));
    EXPECT_EQ(probe["video.height"], std::to_string(want.height));
    EXPECT_EQ(probe["audio.codec_name"], want.audio ? "aac" : "");
    EXPECT_EQ(probe["format.encoder"], "Kivra Encoder v" + ToUtf8(KE_VERSION_TEXT));
  }
  EXPECT_FALSE(mox::sys::PathExists(temp / L"TEMP Kivra Encoder"));
  EXPECT_EQ(ke_test::ReadFile(sound), sound_bytes);
  EXPECT_EQ(ke_test::ReadFile(silent), silent_bytes);
}

// Clips of every family of formats taken besides HuffYUV and RGB: FFVHuff,
// packed 8- and 10-bit YUV, Ut Video's 4:4:4, BT.709 and 10-bit variants.
TEST_F(Encode, EveryFamilyOfAcceptedFormatsEncodes) {
  const std::map<std::wstring, std::vector<std::string>> made_by_ffmpeg = {
      {L"ffvhuff", {"-c:v", "ffvhuff"}},
      {L"yuy2", {"-c:v", "rawvideo", "-pix_fmt", "yuyv422"}},
      {L"v210", {"-c:v", "v210"}},
      {L"uly4", {"-c:v", "utvideo", "-pix_fmt", "yuv444p"}},
      {L"ulh2", {"-c:v", "utvideo", "-pix_fmt", "yuv422p", "-colorspace", "bt709"}},
  };
  std::vector<std::wstring> clips;
  for (const auto& [name, video] : made_by_ffmpeg) {
    clips.push_back(temp / (name + L".avi"));
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc=size=96x64:rate=25:duration=0.4"};
    argv.insert(argv.end(), video.begin(), video.end());
    argv.push_back("file:" + ToSystemName(clips.back()));
    const auto result = ke_test::RunCommand(argv);
    ASSERT_EQ(result.exit_code, 0) << result.output;
  }
  clips.push_back(temp / L"uqy2.avi");
  ke_test::WriteFile(clips.back(), ke_test::MakeUtVideo10Clip("UQY2", 96, 64, 10).avi);
  TickPreset(L"express");
  ASSERT_EQ(engine.EnqueuePaths(clips), clips.size());
  Tick();
  for (const t_Task& task : engine.Tasks()) {
    SCOPED_TRACE(ToUtf8(task.output_name));
    ASSERT_EQ(task.state, t_TaskState::Done) << ToUtf8(ErrorText(task));
    auto probe = Probe(task.result_path);
    EXPECT_EQ(probe["video.codec_name"], "h264");
    EXPECT_EQ(probe["video.width"], "96");
    EXPECT_EQ(probe["video.height"], "64");
  }
}

// The AAC encoder failing on sound it was given (a preset's bad option) or
// missing is no property of the clip's sound: the task fails in words, and
// the earlier result stays as it was rather than being replaced by one
// without sound.
TEST_F(Encode, AFailingAacEncoderFailsTheTaskAndKeepsTheEarlierResult) {
  const std::wstring clip = temp / L"clip.avi";
  MakeClip(clip, "96x64", true, "huffyuv");
  ke_test::WriteFile(temp / L"clip_express.mp4", "an earlier result");
  t_Preset& express = PresetNamed(L"express");
  TickPreset(L"express");
  express.audio_cmd = L" -no-such-option";
  engine.EnqueuePaths({clip});
  Tick();
  const t_Task& task = engine.Tasks()[0];
  EXPECT_EQ(task.state, t_TaskState::Error);
  EXPECT_EQ(ErrorText(task).rfind(L"failed to make the sound ( naac.exe returned ", 0), 0u) << ToUtf8(ErrorText(task));
  EXPECT_EQ(ke_test::ReadFile(temp / L"clip_express.mp4"), "an earlier result");
  EXPECT_FALSE(mox::sys::PathExists(temp / L"TEMP Kivra Encoder"));
}

TEST_F(Encode, AMissingAacEncoderFailsTheTaskAndKeepsTheEarlierResult) {
  const std::wstring clip = temp / L"clip.avi";
  MakeClip(clip, "96x64", true, "huffyuv");
  ke_test::WriteFile(temp / L"clip_express.mp4", "an earlier result");
  TickPreset(L"express");
  ke_test::FirstPipeline(engine).SetFirstStage([](t_Pipeline& p) {
    p.Prepare();
    if (!p.workspace.empty()) mox::sys::IgnoreFailure(mox::sys::DeleteFilePath(p.workspace + L"naac.exe"));
  });
  engine.EnqueuePaths({clip});
  Tick();
  const t_Task& task = engine.Tasks()[0];
  EXPECT_EQ(task.state, t_TaskState::Error);
  EXPECT_EQ(ErrorText(task).rfind(L"failed to make the sound ( ", 0), 0u) << ToUtf8(ErrorText(task));
  EXPECT_EQ(ke_test::ReadFile(temp / L"clip_express.mp4"), "an earlier result");
}

TEST_F(Encode, AFailingEncoderFailsTheTaskWithItsExitCode) {
  const std::wstring clip = temp / L"clip.avi";
  MakeClip(clip, "96x64", false, "huffyuv");
  t_Preset& express = PresetNamed(L"express");
  TickPreset(L"express");
  express.video_cmd = L" --no-such-option";
  engine.EnqueuePaths({clip});
  Tick();
  const t_Task& task = engine.Tasks()[0];
  EXPECT_EQ(task.state, t_TaskState::Error);
  EXPECT_EQ(ErrorText(task).rfind(L"x264 returned an error ( ", 0), 0u) << ToUtf8(ErrorText(task));
  EXPECT_FALSE(mox::sys::PathExists(temp / L"clip_express.mp4"));
  EXPECT_FALSE(mox::sys::PathExists(temp / L"TEMP Kivra Encoder"));
}

TEST_F(Encode, ALeftOverWorkspaceIsRemovedAndAnEarlierResultReplaced) {
  const std::wstring clip = temp / L"clip.avi";
  MakeClip(clip, "96x64", false, "huffyuv");
  // What a killed run leaves: the folder's mark and a tool half-written.
  ke_test::MakeFolder(temp / L"TEMP Kivra Encoder");
  ke_test::WriteFile(temp / L"TEMP Kivra Encoder" + L"/" + t_Pipeline::kWorkspaceMark, "");
  ke_test::WriteFile(temp / L"TEMP Kivra Encoder/x264.exe", "half a tool");
  ke_test::WriteFile(temp / L"clip_express.mp4", "an earlier result");
  TickPreset(L"express");
  engine.EnqueuePaths({clip});
  Tick();
  ASSERT_EQ(engine.Tasks()[0].state, t_TaskState::Done) << ToUtf8(ErrorText(engine.Tasks()[0]));
  EXPECT_EQ(Probe(temp / L"clip_express.mp4")["video.codec_name"], "h264");
  EXPECT_FALSE(mox::sys::PathExists(temp / L"TEMP Kivra Encoder"));
}

// The program writes no name of its own beside the source but the result:
// a user's file with the result's name and a suffix that downloads in
// progress carry is never touched, and the earlier result is replaced in one
// step.
TEST_F(Encode, FilesBesideTheResultAreLeftAlone) {
  const std::wstring clip = temp / L"clip.avi";
  MakeClip(clip, "96x64", false, "huffyuv");
  ke_test::WriteFile(temp / L"clip_express.mp4", "an earlier result");
  ke_test::WriteFile(temp / L"clip_express.mp4.part", "a download in progress");
  ke_test::WriteFile(temp / L"clip_express.mp4.tmp", "another file of the user's");
  TickPreset(L"express");
  engine.EnqueuePaths({clip});
  Tick();
  ASSERT_EQ(engine.Tasks()[0].state, t_TaskState::Done) << ToUtf8(ErrorText(engine.Tasks()[0]));
  EXPECT_EQ(Probe(temp / L"clip_express.mp4")["video.codec_name"], "h264");
  EXPECT_EQ(ke_test::ReadFile(temp / L"clip_express.mp4.part"), "a download in progress");
  EXPECT_EQ(ke_test::ReadFile(temp / L"clip_express.mp4.tmp"), "another file of the user's");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(mox::sys::ToSystemName(temp.Path())))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"clip.avi", "clip_express.mp4", "clip_express.mp4.part",
                                             "clip_express.mp4.tmp"}));
}

// A folder standing at the result's name is found in Prepare, before any
// tool runs, and is left as it was.
TEST_F(Encode, AFolderAtTheResultsNameFailsBeforeEncoding) {
  const std::wstring clip = temp / L"clip.avi";
  MakeClip(clip, "96x64", false, "huffyuv");
  ke_test::MakeFolder(temp / L"clip_express.mp4/inside");
  TickPreset(L"express");
  std::vector<std::wstring> after_prepare;
  ke_test::FirstPipeline(engine).SetFirstStage([&after_prepare](t_Pipeline& p) {
    p.Prepare();
    after_prepare.push_back(p.ActiveTask() == nullptr ? L"" : StageText(*p.ActiveTask()));
  });
  engine.EnqueuePaths({clip});
  Tick();
  const t_Task& task = engine.Tasks()[0];
  EXPECT_EQ(task.state, t_TaskState::Error);
  EXPECT_EQ(ErrorText(task), L"a folder has the result's name");
  EXPECT_EQ(task.error_path, temp / L"clip_express.mp4");
  EXPECT_EQ(after_prepare, std::vector<std::wstring>{L""});  // the task ended inside Prepare
  EXPECT_TRUE(mox::sys::PathIsFolder(temp / L"clip_express.mp4/inside"));
  EXPECT_FALSE(mox::sys::PathExists(temp / L"TEMP Kivra Encoder"));
}

TEST_F(Encode, ASourceInAFolderWithoutWriteRightsFailsToMakeTheWorkspace) {
  const std::wstring folder = temp / L"locked";
  ke_test::MakeFolder(folder);
  ke_test::WriteFile(folder + L"/clip.avi", "not even looked at");
  ASSERT_TRUE(ke_test::SetReadOnly(folder));
  TickPreset(L"express");
  engine.EnqueuePaths({folder + L"/clip.avi"});
  const auto run = [this] {
    Tick();
    return ErrorText(engine.Tasks()[0]) == L"failed to create temp folder ( 13 )";
  };
  if (geteuid() != 0) {
    EXPECT_TRUE(run()) << ToUtf8(ErrorText(engine.Tasks()[0]));
    return;
  }
  // Root may write into any folder: run the task as an ordinary user instead.
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    const bool ok = setgid(65534) == 0 && setuid(65534) == 0 && run();
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_FALSE(mox::sys::PathExists(folder + L"/TEMP Kivra Encoder"));
}

TEST_F(Encode, RemovingTheActiveTaskMidEncodeLeavesNoProcessAndNoWorkspace) {
  const std::wstring clip = temp / L"clip.avi";
  MakeClip(clip, "512x384", false, "huffyuv");
  TickPreset(L"preview");  // slow: three passes of the slowest settings
  engine.EnqueuePaths({clip});
  uint32_t pid = 0;
  for (int i = 0; i < 3000 && pid == 0; ++i) {
    engine.SchedulerTick();
    const t_Pipeline& p = ke_test::FirstPipeline(engine);
    if (p.child.Exists() && p.pass_counter == 1) pid = p.child.ProcessId();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(pid, 0u) << "the encoder never started";
  engine.Remove({engine.Tasks()[0].serial});
  EXPECT_TRUE(engine.Tasks().empty());
  EXPECT_FALSE(ke_test::FirstPipeline(engine).child.Exists());
  EXPECT_NE(kill(static_cast<pid_t>(pid), 0), 0);              // the tool is gone
  EXPECT_NE(kill(-static_cast<pid_t>(pid), 0), 0);             // and its whole group
  // The workspace goes at a tick once the release wait has passed.
  for (int i = 0; i < 500 && engine.HasWork(); ++i) {
    engine.SchedulerTick();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(mox::sys::PathExists(temp / L"TEMP Kivra Encoder"));
  EXPECT_FALSE(mox::sys::PathExists(temp / L"clip_preview.mp4"));
}

TEST_F(Encode, AwkwardFileNamesEncodeAndInjectNothing) {
  const std::wstring folder = temp / L"we \"ird\" \\ f\u00f6lder";
  ke_test::MakeFolder(folder);
  const std::wstring clip = folder + L"/-clip \u00fc \"x\" --output y.avi";
  MakeClip(clip, "96x64", true, "huffyuv");
  TickPreset(L"express");
  engine.EnqueuePaths({clip});
  Tick();
  const t_Task& task = engine.Tasks()[0];
  ASSERT_EQ(task.state, t_TaskState::Done) << ToUtf8(ErrorText(task));
  EXPECT_EQ(task.result_path, folder + L"/-clip \u00fc \"x\" --output y_express.mp4");
  auto probe = Probe(task.result_path);
  EXPECT_EQ(probe["video.codec_name"], "h264");
  EXPECT_EQ(probe["audio.codec_name"], "aac");
  EXPECT_FALSE(mox::sys::PathExists(folder + L"/y"));
  EXPECT_FALSE(mox::sys::PathExists(temp / L"y"));
}

// Runs `body` as the ordinary user 65534 in a child process and tells whether
// it returned true.
bool RunAsOrdinaryUser(const std::function<bool()>& body) {
  const pid_t child = fork();
  if (child == -1) return false;
  if (child == 0) {
    const bool ok = setgid(65534) == 0 && setuid(65534) == 0 && body();
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A name that is not UTF-8 (Latin-1 "café") in a folder of such a name: the
// tools get the bytes on their command lines, and the result is named after
// the source, byte for byte.
TEST_F(Encode, ANameThatIsNotUtf8EncodesAndKeepsItsBytes) {
  const std::wstring folder = temp / FromSystemName("caf\xE9");
  ke_test::MakeFolder(folder);
  const std::wstring clip = folder + FromSystemName("/caf\xE9.avi");
  MakeClip(clip, "96x64", true, "huffyuv");
  TickPreset(L"express");
  ASSERT_EQ(engine.EnqueuePaths({temp.Path()}), 1u);
  Tick();
  const t_Task& task = engine.Tasks()[0];
  ASSERT_EQ(task.state, t_TaskState::Done) << ToUtf8(ErrorText(task));
  EXPECT_EQ(ToSystemName(task.result_path), ToSystemName(temp.Path()) + "caf\xE9/caf\xE9_express.mp4");
  auto probe = Probe(task.result_path);
  EXPECT_EQ(probe["video.codec_name"], "h264");
  EXPECT_EQ(probe["audio.codec_name"], "aac");
  EXPECT_FALSE(mox::sys::PathExists(folder + L"/TEMP Kivra Encoder"));
}

// A source given as a relative symbolic link is encoded from the file it
// names; the link and the file stay as they were.
TEST_F(Encode, ARelativeSymbolicLinkSourceEncodes) {
  ke_test::MakeFolder(temp / L"takes");
  MakeClip(temp / L"takes/real.avi", "96x64", false, "huffyuv");
  const std::string bytes = ke_test::ReadFile(temp / L"takes/real.avi");
  ASSERT_EQ(symlink("takes/real.avi", ToSystemName(temp / L"link.avi").c_str()), 0);
  TickPreset(L"express");
  engine.EnqueuePaths({temp / L"link.avi"});
  Tick();
  const t_Task& task = engine.Tasks()[0];
  ASSERT_EQ(task.state, t_TaskState::Done) << ToUtf8(ErrorText(task));
  EXPECT_EQ(task.result_path, temp / L"link_express.mp4");
  EXPECT_EQ(Probe(task.result_path)["video.codec_name"], "h264");
  EXPECT_EQ(ke_test::ReadFile(temp / L"takes/real.avi"), bytes);
  struct stat st {};
  ASSERT_EQ(lstat(ToSystemName(temp / L"link.avi").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A readable source of another user, in a folder we may write: the kernel
// refuses a hard link to it (protected hard links), so the workspace gets a
// symbolic link, and the source is only read.
TEST_F(Encode, AReadableSourceOfAnotherUserEncodes) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to own a source that another user encodes";
  const std::wstring folder = temp / L"shared";
  ke_test::MakeFolder(folder);
  ASSERT_EQ(chmod(ToSystemName(folder).c_str(), 0777), 0);
  const std::wstring clip = folder + L"/clip.avi";
  MakeClip(clip, "96x64", true, "huffyuv");
  ASSERT_EQ(chmod(ToSystemName(clip).c_str(), 0644), 0);  // root's, readable by all
  const std::string bytes = ke_test::ReadFile(clip);
  TickPreset(L"express");
  engine.EnqueuePaths({clip});
  EXPECT_TRUE(RunAsOrdinaryUser([this] {
    Tick();
    const t_Task& task = engine.Tasks()[0];
    if (task.state != t_TaskState::Done) std::fprintf(stderr, "task: %s\n", ToUtf8(ErrorText(task)).c_str());
    return task.state == t_TaskState::Done;
  }));
  EXPECT_EQ(Probe(folder + L"/clip_express.mp4")["audio.codec_name"], "aac");
  EXPECT_EQ(ke_test::ReadFile(clip), bytes);
  struct stat st {};
  ASSERT_EQ(stat(ToSystemName(clip).c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_FALSE(mox::sys::PathExists(folder + L"/TEMP Kivra Encoder"));
}

// Every result name the file system takes works, however long: no longer
// name is ever made from it. One that is longer than the file system allows
// fails in Prepare, before any tool runs, with the system's error, and the
// check leaves no trace.
TEST_F(Encode, ResultNamesWorkUpToTheFileSystemsLimit) {
  const std::wstring longest = temp / (std::wstring(243, L'n') + L".avi");   // "_express.mp4": 255 bytes
  const std::wstring too_long = temp / (std::wstring(244, L'o') + L".avi");  // 256 bytes
  MakeClip(longest, "96x64", false, "huffyuv");
  ke_test::WriteFile(too_long, "never read");
  TickPreset(L"express");
  std::vector<std::wstring> after_prepare;
  ke_test::FirstPipeline(engine).SetFirstStage([&after_prepare](t_Pipeline& p) {
    t_Task& task = *p.ActiveTask();
    p.Prepare();
    after_prepare.push_back(task.state == t_TaskState::Error ? ErrorText(task) : StageText(task));
  });
  engine.EnqueuePaths({longest, too_long});
  Tick();
  ASSERT_EQ(after_prepare.size(), 2u);
  EXPECT_EQ(engine.Tasks()[0].state, t_TaskState::Done) << ToUtf8(ErrorText(engine.Tasks()[0]));
  EXPECT_EQ(Probe(temp / (std::wstring(243, L'n') + L"_express.mp4"))["video.codec_name"], "h264");
  EXPECT_EQ(after_prepare[1], L"problem with source file path ( 36 )");
  EXPECT_EQ(engine.Tasks()[1].state, t_TaskState::Error);
  EXPECT_FALSE(mox::sys::PathExists(temp / (std::wstring(244, L'o') + L"_express.mp4")));
  EXPECT_FALSE(mox::sys::PathExists(temp / L"TEMP Kivra Encoder"));
}

// The disk holds the clip but not the tools: unpacking them fails with the
// system's "no space" error (before, the program died of SIGBUS), and the
// next task on that disk fails the same way instead of crashing.
TEST_F(Encode, AFullDiskFailsToUnpackTheTools) {
  ke_test::t_SmallDisk disk(1024);
  if (disk.Path().empty()) GTEST_SKIP() << disk.Why();
  MakeClip(disk.Path() + L"clip.avi", "96x64", false, "huffyuv");
  const std::string bytes = ke_test::ReadFile(disk.Path() + L"clip.avi");
  TickPreset(L"express");
  TickPreset(L"standart");
  ASSERT_EQ(engine.EnqueuePaths({disk.Path() + L"clip.avi"}), 2u);
  Tick();
  for (const t_Task& task : engine.Tasks()) {
    EXPECT_EQ(task.state, t_TaskState::Error);
    EXPECT_EQ(ErrorText(task), L"failed to unpack tools ( 28 )");
  }
  EXPECT_EQ(ke_test::ReadFile(disk.Path() + L"clip.avi"), bytes);
  EXPECT_FALSE(mox::sys::PathExists(disk.Path() + L"TEMP Kivra Encoder"));
}

}  // namespace
