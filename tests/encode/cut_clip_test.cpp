// SPDX-License-Identifier: GPL-2.0-or-later
// Real encodes of clips that are not whole: a capture cut short (its headers
// promise more frames than it holds) gives a done task with every kind of
// preset and says how many frames there were; a tool that fails says why in
// its own words whatever log level the preset asks for; sound that is left
// out says why.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "queue/task_texts.h"
#include "tests/encode/encode_fixture.h"
#include "texts/texts.h"

namespace {

using ke_test::Encode;
using mox::sys::ToSystemName;
using mox::sys::ToUtf8;

constexpr uint32_t kFrames = 50;

// A 96×64 HuffYUV clip of kFrames frames with 16-bit PCM sound.
void MakeLongerClip(const std::wstring& path, const std::string& audio_codec = "pcm_s16le") {
  const auto result = ke_test::RunCommand(
      {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=96x64:rate=25:duration=2", "-f", "lavfi",
       "-i", "sine=frequency=440:duration=2:sample_rate=48000", "-c:v", "huffyuv", "-c:a", audio_codec,
       "file:" + ToSystemName(path)});
  ASSERT_EQ(result.exit_code, 0) << result.output;
}

// The video frames ffprobe counts in a file.
std::string CountFrames(const std::wstring& path) {
  const auto result = ke_test::RunCommand({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets",
                                           "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0",
                                           "file:" + ToSystemName(path)});
  std::string count = result.output;
  while (!count.empty() && (count.back() == '\n' || count.back() == '\r')) count.pop_back();
  return count;
}

TEST_F(Encode, ACaptureCutShortIsEncodedAsFarAsItGoesByEveryKindOfPreset) {
  const std::wstring clip = temp / L"cut.avi";
  MakeLongerClip(clip);
  // The capture program died: the index at the end and the later frames are
  // gone, the headers still promise every frame.
  const auto size = std::filesystem::file_size(ToSystemName(clip));
  std::filesystem::resize_file(ToSystemName(clip), size * 55 / 100);
  for (const wchar_t* name : {L"preview", L"standart", L"express"}) TickPreset(name);  // 3, 2, 1 passes
  ASSERT_EQ(engine.EnqueuePaths({clip}), 3u);
  Tick();
  for (const t_Task& task : engine.Tasks()) {
    SCOPED_TRACE(ToUtf8(task.output_name));
    ASSERT_EQ(task.state, t_TaskState::Done) << ToUtf8(ErrorText(task)) << "\n" << ToUtf8(task.tool_output);
    EXPECT_EQ(task.frames_expected, kFrames);
    EXPECT_GT(task.frames_encoded, 10u);
    EXPECT_LT(task.frames_encoded, kFrames);
    EXPECT_EQ(CountFrames(task.result_path), std::to_string(task.frames_encoded));
    if (UserLanguage() == t_Language::English) {
      EXPECT_EQ(TaskNotes(task).at(0),
                L"the clip ended after " + std::to_wstring(task.frames_encoded) + L" of 50 frames");
      EXPECT_NE(InfoTipText(task).find(L"Note:    \tthe clip ended after "), std::wstring::npos);
    }
  }
}

TEST_F(Encode, AWholeClipHasNoNote) {
  const std::wstring clip = temp / L"whole.avi";
  MakeLongerClip(clip);
  TickPreset(L"standart");
  engine.EnqueuePaths({clip});
  Tick();
  const t_Task& task = engine.Tasks()[0];
  ASSERT_EQ(task.state, t_TaskState::Done) << ToUtf8(ErrorText(task));
  EXPECT_EQ(task.frames_expected, 0u);
  EXPECT_EQ(task.frames_encoded, 0u);
  EXPECT_TRUE(TaskNotes(task).empty());
  EXPECT_EQ(CountFrames(task.result_path), "50");
}

// The preset silences the encoder (--log-level none --quiet), yet its error
// reaches the task, and the tip of the failed task shows it.
TEST_F(Encode, AFailingEncoderSaysWhyWhateverTheLogLevel) {
  const std::wstring clip = temp / L"clip.avi";
  ke_test::MakeClip(clip, "96x64", false, "huffyuv");
  t_Preset& preset = PresetNamed(L"express");
  TickPreset(L"express");
  preset.video_cmd = L" --pass 2 --log-level none --quiet";  // a later pass without a first
  engine.EnqueuePaths({clip});
  Tick();
  const t_Task& task = engine.Tasks()[0];
  ASSERT_EQ(task.state, t_TaskState::Error);
  EXPECT_EQ(ErrorText(task).rfind(L"x264 returned an error ( ", 0), 0u) << ToUtf8(ErrorText(task));
  EXPECT_NE(task.tool_output.find(L"x264 [error]: ratecontrol_init: can't open stats file"), std::wstring::npos)
      << ToUtf8(task.tool_output);
  EXPECT_NE(InfoTipText(task).find(task.tool_output), std::wstring::npos);
}

struct t_SoundCase {
  const char* name;
  const char* codec;             // ffmpeg's audio encoder for the clip
  const wchar_t* audio_cmd;      // the preset's AAC options
  const wchar_t* left_out;       // what the task says, from its start
};

TEST_F(Encode, SoundLeftOutSaysWhyInWords) {
  const t_SoundCase cases[] = {
      {"MP3", "libmp3lame", L" -q 0.5", L"MP3 is not supported"},
      {"AC-3", "ac3", L" -q 0.5", L"AC-3 is not supported"},
      {"A-law", "pcm_alaw", L" -q 0.5", L"A-law is not supported"},
      {"64-bit float", "pcm_f64le", L" -q 0.5", L"64-bit float PCM is not supported"},
  };
  t_Preset& preset = PresetNamed(L"express");
  TickPreset(L"express");
  for (const t_SoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring clip = temp / (mox::sys::FromUtf8(c.name) + L".avi");
    MakeLongerClip(clip, c.codec);
    preset.audio_cmd = c.audio_cmd;
    engine.EnqueuePaths({clip});
    Tick();
    const t_Task& task = engine.Tasks().back();
    ASSERT_EQ(task.state, t_TaskState::Done) << ToUtf8(ErrorText(task));
    EXPECT_EQ(task.audio_left_out, c.left_out);
    EXPECT_EQ(ke_test::Probe(task.result_path)["video.codec_name"], "h264");
    EXPECT_EQ(ke_test::Probe(task.result_path).count("audio.codec_name"), 0u);
    if (UserLanguage() == t_Language::English) {
      EXPECT_NE(InfoTipText(task).find(std::wstring(L"Note:    \tsound left out: ") + c.left_out), std::wstring::npos);
    }
  }
}

// A broken option of the preset is no property of the sound: the task fails
// with the encoder's words, and an earlier result with its sound stays.
TEST_F(Encode, ABadAudioOptionFailsTheTaskAndKeepsTheEarlierResult) {
  t_Preset& preset = PresetNamed(L"express");
  TickPreset(L"express");
  const std::wstring clip = temp / L"bad option.avi";
  MakeLongerClip(clip, "pcm_s16le");
  ke_test::WriteFile(temp / L"bad option_express.mp4", "the earlier result");
  preset.audio_cmd = L" -foo";
  engine.EnqueuePaths({clip});
  Tick();
  const t_Task& task = engine.Tasks().back();
  ASSERT_EQ(task.state, t_TaskState::Error);
  EXPECT_EQ(ErrorText(task), L"failed to make the sound ( naac.exe returned 2: unknown option \"-foo\" )");
  EXPECT_EQ(ke_test::ReadFile(temp / L"bad option_express.mp4"), "the earlier result");
}

}  // namespace
