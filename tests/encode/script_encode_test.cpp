// SPDX-License-Identifier: GPL-2.0-or-later
// AviSynth scripts through the whole chain on Linux, with the AviSynth+ that
// scripts/setup builds: every built-in preset, the result's frames, size,
// duration and sound against the script's; each kind of script error failing
// its task with AviSynth's words.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "pipeline/media_checks.h"
#include "tests/encode/encode_fixture.h"

namespace {

using ke_test::Encode;
using ke_test::Probe;
using mox::sys::ToSystemName;
using mox::sys::ToUtf8;

// The same folder serves the check in SetUp and the loader path, so the library that is looked for
// is the one the tools get.
const std::string kAvisynthDir = KE_AVISYNTH_LIB_DIR;

class EncodeScript : public Encode {
 protected:
  // The skip returns from SetUp before the environment changes, and the test body does not run.
  // The loader reads LD_LIBRARY_PATH when a program starts, so the setting acts on the tools
  // started later, not on this process; the 1 replaces a value that is already there.
  void SetUp() override {
    if (access((kAvisynthDir + "/libavisynth.so").c_str(), R_OK) != 0)
      GTEST_SKIP() << "AviSynth+ is not built (no " << kAvisynthDir
                   << "/libavisynth.so): scripts/setup builds it from avisynthplus-3.7.5.tar.gz, which it did not find";
    // The tools find it as they would find a user's: through the loader.
    setenv("LD_LIBRARY_PATH", kAvisynthDir.c_str(), 1);
  }
  // The name may hold a subfolder, which the test creates first. The returned full path is what
  // EnqueuePaths takes.
  std::wstring Script(const std::wstring& name, const std::string& text) {
    const std::wstring path = temp / name;
    ke_test::WriteFile(path, text + "\n");
    return path;
  }
};

// The two output options leave the bare value, without section lines or "key=", and the trailing
// newlines go, so that callers can compare it directly or hand it to std::stod.
std::string ProbeEntry(const std::wstring& file, const std::string& streams, const std::string& entry) {
  auto result = ke_test::RunCommand({"ffprobe", "-v", "error", "-select_streams", streams, "-show_entries", entry,
                                     "-of", "default=noprint_wrappers=1:nokey=1", "file:" + ToSystemName(file)});
  while (!result.output.empty() && result.output.back() == '\n') result.output.pop_back();
  return result.output;
}

// The result's sound decoded to 32-bit float, channel 0: its RMS.
double SoundRms(const std::wstring& file, int& channels) {
  // No audio stream gives an empty string and so 0 channels; the loop below then does not run, as
  // its step would be 0.
  channels = std::atoi(ProbeEntry(file, "a:0", "stream=channels").c_str());
  const std::wstring raw = file + L".f32";
  auto result = ke_test::RunCommand({"ffmpeg", "-v", "error", "-y", "-i", "file:" + ToSystemName(file), "-map",
                                     "0:a:0", "-f", "f32le", "-acodec", "pcm_f32le", "file:" + ToSystemName(raw)});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  const std::string bytes = ke_test::ReadFile(raw);
  // Samples are interleaved, 4 bytes each: with two channels the loop starts at byte 32768 and
  // steps by 8, with six it starts at 98304 and steps by 24.
  double sum = 0;
  size_t count = 0;
  // Past the encoder's first frames, which fade in.
  for (size_t at = 4096 * 4 * static_cast<size_t>(channels); channels > 0 && at + 4 <= bytes.size();
       at += 4 * static_cast<size_t>(channels)) {
    // Copied rather than read through a cast pointer, since the string's bytes are not float
    // objects.
    float v;
    std::memcpy(&v, bytes.data() + at, 4);
    sum += double{v} * v;
    ++count;
  }
  // Sound too short to reach past the skipped part gives 0, not a division by zero, and so misses
  // the level the tests expect.
  return count ? std::sqrt(sum / count) : 0;
}

TEST_F(EncodeScript, EveryBuiltInPresetEncodesScriptsWithAndWithoutSound) {
  // 12 frames at 30000/1001 with ColorBars' full-scale 440 Hz tone; 10 silent
  // frames at 25.
  const std::wstring tone = Script(L"tone.avs", R"(ColorBars(width=512, height=384, pixel_type="YV12").Trim(0, 11))");
  // BlankClip brings a silent sound track of its own; KillAudio is what makes this a script
  // without sound.
  const std::wstring silent =
      Script(L"silent.avs", R"(BlankClip(length=10, width=176, height=144, fps=25, pixel_type="RGB32").KillAudio())");
  ke_test::TickAllPresets(engine);
  // Two scripts times four presets.
  ASSERT_EQ(engine.EnqueuePaths({tone, silent}), 8u);
  Tick();
  // Keyed by output name, which is the script's name, "_" and the preset's. Only "preview" changes
  // a size: 512x384 shrinks to 480x360, while 176x144 is already smaller and is not enlarged.
  const std::map<std::wstring, std::pair<int, int>> sizes = {
      {L"tone_preview", {480, 360}},   {L"tone_standart", {512, 384}},   {L"tone_deluxe", {512, 384}},
      {L"tone_express", {512, 384}},   {L"silent_preview", {176, 144}}, {L"silent_standart", {176, 144}},
      {L"silent_deluxe", {176, 144}}, {L"silent_express", {176, 144}},
  };
  for (const t_Task& task : engine.Tasks()) {
    SCOPED_TRACE(ToUtf8(task.output_name));
    ASSERT_EQ(task.state, t_TaskState::Done) << ToUtf8(ErrorText(task)) << ToUtf8(task.tool_output);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // name begins with "tone".
    const bool has_tone = task.output_name.rfind(L"tone", 0) == 0;
    auto probe = Probe(task.result_path);
    EXPECT_EQ(probe["video.codec_name"], "h264");
    EXPECT_EQ(probe["video.width"], std::to_string(sizes.at(task.output_name).first));
    EXPECT_EQ(probe["video.height"], std::to_string(sizes.at(task.output_name).second));
    uint32_t frames = 0;
    ASSERT_TRUE(CountMp4VideoFrames(task.result_path, frames));
    EXPECT_EQ(frames, has_tone ? 12u : 10u);
    // 0.4004 s for the tone script and 0.4 s for the silent one.
    const double seconds = has_tone ? 12 * 1001.0 / 30000 : 10 / 25.0;
    EXPECT_NEAR(std::stod(ProbeEntry(task.result_path, "v:0", "stream=duration")), seconds, 0.002);
    // The duration alone would not show a rate rounded to 30: 12 frames would last 0.4 s, within
    // the 0.002 s allowed. The exact fraction does.
    EXPECT_EQ(ProbeEntry(task.result_path, "v:0", "stream=avg_frame_rate"), has_tone ? "30000/1001" : "25/1");
    EXPECT_EQ(probe["audio.codec_name"], has_tone ? "aac" : "");
    if (has_tone) {
      // Wider than for the video because AAC comes in whole frames of 1024 samples, about 0.021 s
      // each at 48000 Hz.
      EXPECT_NEAR(std::stod(ProbeEntry(task.result_path, "a:0", "stream=duration")), seconds, 0.05);
      int channels = 0;
      // A full-scale sine has an RMS of 1/sqrt(2), about 0.7071; a lost, halved or clipped tone
      // falls outside the margin.
      EXPECT_NEAR(SoundRms(task.result_path, channels), 0.7071, 0.05);
      EXPECT_EQ(channels, 2);
    }
  }
  EXPECT_FALSE(mox::sys::PathExists(temp / L"TEMP Kivra Encoder"));
}

// A 5.1 script keeps its six channels through the AAC encoder.
TEST_F(EncodeScript, SurroundSoundKeepsItsChannels) {
  // 25 frames at 25 per second last as long as the one-second tone.
  const std::wstring script = Script(L"surround.avs", R"(v = BlankClip(length=25, width=96, height=64, fps=25, pixel_type="YV12")
a = Tone(length=1.0, frequency=440, samplerate=48000, channels=6, type="Sine")
AudioDub(v, a))");
  TickPreset(L"express");
  ASSERT_EQ(engine.EnqueuePaths({script}), 1u);
  Tick();
  const t_Task& task = engine.Tasks()[0];
  ASSERT_EQ(task.state, t_TaskState::Done) << ToUtf8(ErrorText(task)) << ToUtf8(task.tool_output);
  int channels = 0;
  EXPECT_NEAR(SoundRms(task.result_path, channels), 0.7071, 0.05);
  EXPECT_EQ(channels, 6);
  // Six channels can also stand for other layouts, so the count alone is not enough.
  EXPECT_EQ(ProbeEntry(task.result_path, "a:0", "stream=channel_layout"), "5.1");
}

// A script that takes other files by names relative to itself (Import,
// ScriptDir) encodes as it plays in AviSynth: the tools read it in its own
// folder, not in the workspace.
TEST_F(EncodeScript, AScriptReadingFilesBesideItEncodes) {
  ASSERT_EQ(mox::sys::CreateFolder(temp / L"scripts").Code(), 0u);
  // The two clips share size, rate and pixel format because "+" joins only clips that match; their
  // lengths differ so that the frame count tells them apart.
  Script(L"scripts/inner.avs", R"(BlankClip(length=7, width=128, height=96, fps=25, pixel_type="YV12"))");
  Script(L"scripts/more.avs", R"(BlankClip(length=5, width=128, height=96, fps=25, pixel_type="YV12"))");
  const std::wstring outer =
      Script(L"scripts/outer \u00fc.avs", R"(Import("inner.avs") + Import(ScriptDir() + "more.avs"))");
  TickPreset(L"express");
  ASSERT_EQ(engine.EnqueuePaths({outer}), 1u);
  Tick();
  const t_Task& task = engine.Tasks()[0];
  ASSERT_EQ(task.state, t_TaskState::Done) << ToUtf8(ErrorText(task)) << ToUtf8(task.tool_output);
  uint32_t frames = 0;
  ASSERT_TRUE(CountMp4VideoFrames(task.result_path, frames));
  // 7 + 5: one import alone would give 7 or 5.
  EXPECT_EQ(frames, 12u);
  EXPECT_EQ(task.result_path, temp / L"scripts/outer \u00fc_express.mp4");
  // The workspace is looked for beside the script, in the subfolder, not in the temporary folder
  // itself.
  EXPECT_FALSE(mox::sys::PathExists(temp / L"scripts/TEMP Kivra Encoder"));
}

// The first four scripts yield no video to wrap, so they end at makeAVIS. The last is a valid clip
// whose sample format the encoder refuses, so it gets one step further.
TEST_F(EncodeScript, ScriptErrorsFailTheirTasksWithAvisynthsWords) {
  const struct {
    const wchar_t* name;
    const char* text;
    t_TaskError code;  // makeAVIS failed, or the encoder
    const char* words;
  } cases[] = {
      {L"syntax.avs", "a = ColorBars(\nreturn a", t_TaskError::MakeAvisFailed, "syntax error"},
      {L"number.avs", "42", t_TaskError::MakeAvisFailed, "returns an integer, not a clip"},
      {L"missing_import.avs", "Import(\"no_such_other.avs\")", t_TaskError::MakeAvisFailed, "no_such_other.avs"},
      {L"sound_only.avs", "Tone(length=1.0)", t_TaskError::MakeAvisFailed, "has no video"},
      {L"float.avs", "ColorBars(width=64, height=48, pixel_type=\"YUV420PS\").Trim(0, 1)", t_TaskError::X264Failed,
       "32-bit float"},
  };
  TickPreset(L"express");
  for (const auto& c : cases) Script(c.name, c.text);
  std::vector<std::wstring> paths;
  for (const auto& c : cases) paths.push_back(temp / c.name);
  // All the scripts go into one queue, so a failed task must also let the next ones run.
  ASSERT_EQ(engine.EnqueuePaths(paths), paths.size());
  Tick();
  for (size_t i = 0; i < paths.size(); ++i) {
    // With one preset on, each path makes one task, so task i belongs to case i.
    const t_Task& task = engine.Tasks()[i];
    SCOPED_TRACE(ToUtf8(cases[i].name));
    EXPECT_EQ(task.state, t_TaskState::Error);
    EXPECT_EQ(task.error_code, cases[i].code) << ToUtf8(ErrorText(task));
    EXPECT_NE(ToUtf8(task.tool_output).find(cases[i].words), std::string::npos) << ToUtf8(task.tool_output);
  }
  // Failed tasks have to clear their workspace as finished ones do.
  EXPECT_FALSE(mox::sys::PathExists(temp / L"TEMP Kivra Encoder"));
}

}  // namespace
