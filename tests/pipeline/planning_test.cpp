// SPDX-License-Identifier: GPL-2.0-or-later
// The video planning arithmetic and the tools' command lines.
#include <gtest/gtest.h>

#include <string>

#include "pipeline/engine.h"
#include "sys/paths.h"
#include "sys/version.h"
#include "tests/pipeline/engine_access.h"
#include "tests/support/preset_maker.h"
#include "tests/support/temp_folder.h"

namespace {

// Checks the pipeline's arithmetic for size, bitrate and progress against worked numbers, and the
// command lines its stages build for the tools. The arithmetic is called as static functions and
// needs no engine. The other tests share a fixture that puts a task on the first pipeline, fills
// in by hand what earlier stages would have left there, and calls a stage or VideoCommandLine
// directly. They then read the command line, the next stage and the task's state.
struct t_FitCase {
  uint32_t box_width, box_height, width, height;
  uint32_t out_width, out_height;
  bool resize;
};

TEST(FitToBox, FitsKeepingTheAspectWithEvenSides) {
  // A box side of 0 sets no limit, and the tighter side rules: 1440x1080 in 1280x720 is held by
  // the height, 1440 * 720 / 1080 = 960, while 1920x1080 in 480x360 is held by the width, 1080 *
  // 480 / 1920 = 270. An odd side goes down by one: 640 * 720 / 1000 = 460.8 is rounded to 461 and
  // then made 460.
  const t_FitCase cases[] = {
      {1280, 720, 1920, 1080, 1280, 720, true},  // a tie fits by the height
      {1280, 720, 1440, 1080, 960, 720, true},
      {1280, 720, 640, 1000, 460, 720, true},    // 461 made even
      {1280, 720, 1280, 720, 1280, 720, false},
      {480, 360, 1920, 1080, 480, 270, true},
      {480, 360, 720, 576, 450, 360, true},
      {480, 360, 1000, 565, 480, 270, true},     // 271 made even
      {480, 360, 640, 480, 480, 360, true},
      {480, 0, 640, 480, 480, 360, true},
      {0, 360, 640, 480, 480, 360, true},
      {0, 0, 640, 480, 640, 480, false},
      {0, 0, 641, 480, 640, 480, true},          // evened only: still a resize
      {0, 0, 1, 1, 2, 2, true},                  // a side of 1 becomes 2, not 0
      {480, 360, 320, 240, 320, 240, false},     // smaller than the box: kept
  };
  for (const t_FitCase& c : cases) {
    // No case expects 0, so a call that leaves the sizes unset fails even where no resize is
    // reported.
    uint32_t width = 0, height = 0;
    const bool resize = t_Pipeline::FitToBox(c.box_width, c.box_height, c.width, c.height, width, height);
    EXPECT_EQ(width, c.out_width) << c.box_width << "x" << c.box_height << " " << c.width << "x" << c.height;
    EXPECT_EQ(height, c.out_height) << c.box_width << "x" << c.box_height << " " << c.width << "x" << c.height;
    EXPECT_EQ(resize, c.resize) << c.box_width << "x" << c.box_height << " " << c.width << "x" << c.height;
  }
}

// A max of 0 means no upper limit; otherwise it caps the result, as 3500 does to 3808 below.
struct t_BitrateCase {
  uint32_t width, height, fps, base, max, expected;
};

TEST(ComputeBitrate, ScalesTheBaseBySizeAndRateInSinglePrecision) {
  // The bitrate grows more slowly than the picture: 1280x720 has three times the pixels of 640x480
  // but gets 3808 / 1500, about 2.54 times the base. The values are compared exactly, so a change
  // of precision or rounding that moves one by a single unit fails here.
  const t_BitrateCase cases[] = {
      {640, 480, 23, 1500, 0, 1500},
      {480, 360, 23, 1500, 0, 875},
      {1280, 720, 23, 1500, 0, 3808},
      {1280, 720, 23, 1500, 3500, 3500},
      {1280, 720, 29, 1500, 0, 4258},
  };
  for (const t_BitrateCase& c : cases) {
    EXPECT_EQ(t_Pipeline::ComputeBitrate(c.width, c.height, c.fps, c.base, c.max), c.expected)
        << c.width << "x" << c.height << "@" << c.fps << " max " << c.max;
  }
}

TEST(EncodeProgress, PassesShareNinetyPoints) {
  // The arguments are the pass, its percentage and the number of passes. Encoding runs from 1 to
  // 91, so each of two passes has 45 points: halfway through the second is 1 + 45 + 22.5 = 68.5,
  // cut to 68.
  EXPECT_EQ(t_Pipeline::EncodeProgress(1, 50, 2), 23);
  EXPECT_EQ(t_Pipeline::EncodeProgress(1, 100, 2), 46);
  EXPECT_EQ(t_Pipeline::EncodeProgress(2, 50, 2), 68);
  EXPECT_EQ(t_Pipeline::EncodeProgress(2, 100, 2), 91);
  EXPECT_EQ(t_Pipeline::EncodeProgress(1, 0, 1), 1);
  EXPECT_EQ(t_Pipeline::EncodeProgress(3, 100, 3), 91);
}

const std::wstring kSep(1, mox::sys::kPathSeparator);
const std::wstring kFolder = L"D:" + kSep + L"clips" + kSep;
const std::wstring kWorkspace = kFolder + L"TEMP Kivra Encoder" + kSep;

bool NextStageIs(const t_Pipeline& p, void (t_Pipeline::*stage)()) {
  // target gives null unless the handler holds exactly this kind of member pointer, so an empty
  // handler or a lambda counts as another stage.
  const auto* target = p.stage_handler.target<void (t_Pipeline::*)()>();
  return target != nullptr && *target == stage;
}

std::wstring Quoted(const std::wstring& name) { return L"\"" + kWorkspace + name + L"\""; }

t_Preset Standart() {
  return ke_test::MakePreset(L"standart").Video(L" --preset placebo --ref 4").Audio(L" -q 0.5").Resize(L"spline").Passes(2);
}

// A pipeline on an active task whose stage steps build command lines; every
// tool path names a missing file, so each launch fails at once and the stage
// takes its failure road, leaving the command line to look at.
class CommandLines : public ::testing::Test {
 protected:
  CommandLines() : engine({Standart()}) {
    ke_test::FirstPipeline(engine).reset_wait = std::chrono::milliseconds(0);
  }

  // Appends a task and starts the pipeline on it by serial. Each call returns the same pipeline
  // object, so an earlier reference sees the new task too. The bitrate, the resize and the frame
  // limit are not set here but left to the test.
  t_Pipeline& Activate(const std::wstring& source) {
    engine.EnqueueSource(source);
    t_Pipeline& p = ke_test::FirstPipeline(engine);
    p.Start(engine.Tasks().back().serial);
    p.workspace = kWorkspace;
    p.avi_link = kWorkspace + L"src.avi";
    p.script_link = kWorkspace + L"src.avs";
    // Needs the active task, so it has to come after Start; the name of the stats file follows
    // from it.
    p.source_link = p.ActiveTask()->source_kind == t_SourceKind::AviFile ? p.avi_link : p.script_link;
    p.stats_file = p.source_link + L".stats";
    p.video_file = kWorkspace + L"v.mp4";
    p.wav_file = kWorkspace + L"a.wav";
    p.aac_file = kWorkspace + L"a.mp4";
    p.final_file = kWorkspace + L"out.mp4";
    p.source_info.rate = 24000;
    p.source_info.rate_scale = 1001;
    p.source_info.has_audio = true;
    for (std::wstring& tool : p.tool_paths) tool = kFolder + L"no such tool";
    return p;
  }

  // Googletest builds a new fixture for each test, so a preset changed in one does not reach the
  // next.
  t_Engine engine;
};

TEST_F(CommandLines, EncoderPassesCarryPassNumbersOutputsAndFilters) {
  t_Pipeline& p = Activate(kFolder + L"a.avi");
  p.bitrate = 3808;
  p.resize = true;
  p.output_width = 1280;
  p.output_height = 720;
  const std::wstring head = L" --preset placebo --ref 4 --bitrate 3808";
  const std::wstring fps = L" --fps 24000/1001";
  const std::wstring filter = L" --video-filter resize:width=1280,height=720,method=spline";
  const std::wstring stats = L" --stats " + Quoted(L"src.avi.stats");
  // The first of several passes is run for its statistics alone, so its picture goes to the null
  // device.
  EXPECT_EQ(p.VideoCommandLine(1, 2), head + L" --pass 1" + fps + filter + stats + L" --output " +
                                          mox::sys::kNullDevice + L" " + Quoted(L"src.avi"));
  EXPECT_EQ(p.VideoCommandLine(2, 2),
            head + L" --pass 2" + fps + filter + stats + L" --output " + Quoted(L"v.mp4") + L" " + Quoted(L"src.avi"));
  // The number given to the encoder is not the pass's place in the row: of three passes the middle
  // one is --pass 3, which reads the statistics and updates them, and the last is --pass 2, which
  // only reads them.
  EXPECT_NE(p.VideoCommandLine(2, 3).find(L" --pass 3"), std::wstring::npos);
  EXPECT_NE(p.VideoCommandLine(2, 3).find(L" --output " + Quoted(L"v.mp4")), std::wstring::npos);
  EXPECT_NE(p.VideoCommandLine(3, 3).find(L" --pass 2"), std::wstring::npos);

  // A bitrate of 0 leaves the option out. A single pass carries no --pass and writes the video
  // file at once.
  p.bitrate = 0;
  p.resize = false;
  EXPECT_EQ(p.VideoCommandLine(1, 1), L" --preset placebo --ref 4" + fps + stats + L" --output " +
                                          Quoted(L"v.mp4") + L" " + Quoted(L"src.avi"));
}

// Later passes of a clip cut short read only the frames the first pass read;
// a resize without a method named leaves the method to the encoder.
TEST_F(CommandLines, AFrameLimitReachesTheLaterPassesOnlyAndAnEmptyMethodIsLeftOut) {
  ke_test::PresetToSet(engine, 0).resize_method.clear();
  t_Pipeline& p = Activate(kFolder + L"a.avi");
  p.resize = true;
  p.output_width = 640;
  p.output_height = 360;
  p.frame_limit = 28;
  EXPECT_EQ(p.VideoCommandLine(1, 3).find(L"--frames"), std::wstring::npos);
  for (uint8_t pass : {2, 3}) {
    const std::wstring line = p.VideoCommandLine(pass, 3);
    // The blank after 28 keeps a longer number from matching, and below, --stats right after the
    // height shows that no method was added.
    EXPECT_NE(line.find(L" --fps 24000/1001 --frames 28 "), std::wstring::npos) << pass;
    EXPECT_NE(line.find(L" --video-filter resize:width=640,height=360 --stats "), std::wstring::npos) << pass;
  }
}

TEST_F(CommandLines, APresetTextWithoutLeadingBlankGetsOne) {
  ke_test::PresetToSet(engine, 0).video_cmd = L"--crf 16";
  t_Pipeline& p = Activate(kFolder + L"a.avi");
  // Searching backwards from position 0 can match only at the start, so this tests the beginning
  // of the line.
  EXPECT_EQ(p.VideoCommandLine(1, 1).rfind(L" --crf 16 --fps", 0), 0u);
}

TEST_F(CommandLines, AScriptIsEncodedFromItsLink) {
  t_Pipeline& p = Activate(kFolder + L"b.avs");
  EXPECT_NE(p.VideoCommandLine(1, 1).find(L"--stats " + Quoted(L"src.avs.stats")), std::wstring::npos);
  const std::wstring line = p.VideoCommandLine(1, 1);
  EXPECT_EQ(line.substr(line.size() - Quoted(L"src.avs").size()), Quoted(L"src.avs"));
}

TEST_F(CommandLines, AudioToolsAndTheTag) {
  // No tool lies in this workspace: each launch fails, which is the
  // machine's failure and ends the task, never a result without its sound.
  t_Pipeline* p = &Activate(kFolder + L"a.avi");
  p->ExtractAudio();
  EXPECT_EQ(p->command_line, L" " + Quoted(L"src.avi") + L" " + Quoted(L"a.wav"));
  EXPECT_EQ(engine.Tasks().back().state, t_TaskState::Error);
  // Only the beginning is compared, since the error number after it depends on the system.
  EXPECT_EQ(ErrorText(engine.Tasks().back()).rfind(L"failed to make the sound ( ", 0), 0u);

  // The task before has ended in an error, so the next stage gets a new one, which is then the
  // last in the queue.
  p = &Activate(kFolder + L"a.avi");
  p->EncodeAudio();
  EXPECT_EQ(p->command_line, L" -q 0.5 -if " + Quoted(L"a.wav") + L" -of " + Quoted(L"a.mp4"));
  p = &Activate(kFolder + L"a.avi");
  p->Mux();
  EXPECT_EQ(p->command_line, L" -add " + Quoted(L"v.mp4") + L" -add " + Quoted(L"a.mp4") + L" " + Quoted(L"out.mp4"));
  EXPECT_EQ(StageText(engine.Tasks().back()), L"Muxing video and audio");

  p = &Activate(kFolder + L"a.avi");
  p->Tag();
  EXPECT_EQ(p->command_line, L" -itags tool=\"Kivra Encoder v" KE_VERSION_TEXT L"\" " + Quoted(L"out.mp4"));
}

TEST_F(CommandLines, AScriptGetsItsAudioFromTheWrapperTool) {
  t_Pipeline& p = Activate(kFolder + L"b.avs");
  p.ExtractAudio();
  EXPECT_EQ(p.command_line, L" -i " + Quoted(L"src.avs") + L" -a " + Quoted(L"a.wav") + L" -p");
  EXPECT_EQ(ErrorText(engine.Tasks()[0]).rfind(L"failed to make the sound ( ", 0), 0u);
  t_Pipeline& q = Activate(kFolder + L"b.avs");
  q.SetNextStage(&t_Pipeline::WrapScript);
  q.WrapScript();
  EXPECT_EQ(engine.Tasks()[1].state, t_TaskState::Error);
  EXPECT_EQ(ErrorText(engine.Tasks()[1]).rfind(L"failed to start makeAVIS ( ", 0), 0u);
}

TEST_F(CommandLines, AfterTheLastPassTheAudioRoadOrTheSkip) {
  t_Pipeline& p = Activate(kFolder + L"a.avi");
  // The preset asks for two passes, so a counter of 2 makes EncodeVideo launch nothing and only
  // choose the road that follows.
  p.pass_counter = 2;
  p.EncodeVideo();  // no tool runs and every pass is done
  EXPECT_TRUE(NextStageIs(p, &t_Pipeline::ExtractAudio));
  EXPECT_EQ(p.final_file, kWorkspace + L"out.mp4");

  ke_test::PresetToSet(engine, 0).audio_cmd.clear();  // no audio command: the audio is skipped
  p.EncodeVideo();
  EXPECT_TRUE(NextStageIs(p, &t_Pipeline::Tag));
  // With no sound to add there is no muxing, so the encoded video itself becomes the final file.
  EXPECT_EQ(p.final_file, kWorkspace + L"v.mp4");
  EXPECT_EQ(p.ActiveTask()->progress, 99);

  p.source_info.has_audio = false;  // no audio stream: likewise
  // The audio command is put back so that the missing stream alone can cause the skip, and the
  // final file is reset because the skip before had already changed it.
  ke_test::PresetToSet(engine, 0).audio_cmd = L" -q 0.5";
  p.final_file = kWorkspace + L"out.mp4";
  p.EncodeVideo();
  EXPECT_TRUE(NextStageIs(p, &t_Pipeline::Tag));
  EXPECT_EQ(p.final_file, kWorkspace + L"v.mp4");
}

TEST_F(CommandLines, AFailedEncoderLaunchFailsTheTask) {
  t_Pipeline& p = Activate(kFolder + L"a.avi");
  ke_test::t_TempFolder temp;  // an existing folder without the tool: "file not found"
  // The folder has to exist: the code 2 means a missing file on Windows as well as elsewhere, but
  // a missing folder would give 3 on Windows.
  for (std::wstring& tool : p.tool_paths) tool = temp / L"x264.exe";
  p.EncodeVideo();
  const t_Task& task = engine.Tasks()[0];
  EXPECT_EQ(task.state, t_TaskState::Error);
  EXPECT_EQ(ErrorText(task), L"failed to start x264 ( 2 )");
}

}  // namespace
