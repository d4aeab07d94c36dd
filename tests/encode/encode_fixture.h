// SPDX-License-Identifier: GPL-2.0-or-later
// What the real-encoding tests share: the built-in presets, clips made by
// ffmpeg, ffprobe's view of a result, and an engine ticked until its queue
// runs dry.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "pipeline/engine.h"
#include "presets/config.h"
#include "sys/module.h"
#include "sys/paths.h"
#include "sys/text.h"
#include "tests/pipeline/engine_access.h"
#include "tests/support/command.h"
#include "tests/support/temp_folder.h"

namespace ke_test {

using mox::sys::ToSystemName;

inline std::vector<t_Preset> BuiltInPresets() {
  mox::sys::t_ResourceBytes bytes;
  std::vector<t_Preset> presets;
  if (mox::sys::LoadResourceBytes(kDefaultConfigResource, bytes).Ok())
    LoadPresetsFrom(presets, L"", bytes.data, bytes.size);
  for (t_Preset& preset : presets) preset.on = false;
  return presets;
}

// A short lossless clip. Small pictures keep the slow presets quick.
inline void MakeClip(const std::wstring& path, const std::string& size, bool audio, const std::string& codec) {
  std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                   "testsrc=size=" + size + ":rate=25:duration=0.4"};
  if (audio) {
    argv.insert(argv.end(), {"-f", "lavfi", "-i", "sine=frequency=440:duration=0.4:sample_rate=48000"});
  }
  argv.insert(argv.end(), {"-c:v", codec});
  if (codec == "rawvideo") argv.insert(argv.end(), {"-pix_fmt", "bgr24"});
  if (audio) argv.insert(argv.end(), {"-c:a", "pcm_s16le"});
  argv.push_back("file:" + ToSystemName(path));
  const auto result = ke_test::RunCommand(argv);
  ASSERT_EQ(result.exit_code, 0) << result.output;
}

// ffprobe's view of a file: "video.codec_name", "video.profile", "video.width",
// "audio.codec_name", "format.encoder", ...
inline std::map<std::string, std::string> Probe(const std::wstring& path) {
  const auto result = ke_test::RunCommand(
      {"ffprobe", "-v", "error", "-show_entries",
       "stream=codec_type,codec_name,profile,width,height:format_tags=encoder", "-of", "flat",
       "file:" + ToSystemName(path)});
  std::map<std::string, std::string> fields;
  std::istringstream lines(result.output);
  std::string line;
  std::map<std::string, std::string> kind_of_stream;
  std::vector<std::pair<std::string, std::string>> raw;
  while (std::getline(lines, line)) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key = line.substr(0, equals);
    std::string value = line.substr(equals + 1);
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    raw.emplace_back(key, value);
    if (key.size() > 11 && key.compare(key.size() - 11, 11, ".codec_type") == 0)
      kind_of_stream[key.substr(0, key.size() - 11)] = value;
  }
  for (const auto& [key, value] : raw) {
    if (key == "format.tags.encoder") {
      fields["format.encoder"] = value;
      continue;
    }
    const size_t dot = key.rfind('.');
    const auto kind = kind_of_stream.find(key.substr(0, dot));
    if (kind != kind_of_stream.end()) fields[kind->second + key.substr(dot)] = value;
  }
  return fields;
}

class Encode : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!ke_test::HaveProgram("ffmpeg") || !ke_test::HaveProgram("x264"))
      GTEST_SKIP() << "ffmpeg and x264 are needed (scripts/setup installs them)";
  }

  Encode() : engine(BuiltInPresets()) { ke_test::FirstPipeline(engine).reset_wait = std::chrono::milliseconds(20); }

  // Ticks until the queue runs dry; the limit (ten minutes of ticks at the
  // least) only ends a queue that hangs.
  void Tick(int limit = 60000) {
    for (int i = 0; i < limit && engine.HasWork(); ++i) {
      engine.SchedulerTick();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(engine.HasWork()) << "the queue did not run dry";
  }

  // The preset named `name`, whose options a test changes in place.
  t_Preset& PresetNamed(const std::wstring& name) {
    const size_t index = PresetIndex(engine, name);
    if (index >= engine.Presets().size()) throw std::runtime_error("no such preset");
    return PresetToSet(engine, index);
  }
  // Ticks the preset named `name`.
  void TickPreset(const std::wstring& name) {
    if (!engine.SetPresetOn(PresetIndex(engine, name), true)) throw std::runtime_error("no such preset");
  }

  ke_test::t_TempFolder temp;
  t_Engine engine;
};

}  // namespace ke_test
