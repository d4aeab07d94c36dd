// SPDX-License-Identifier: GPL-2.0-or-later
// The sound's road: sound that cannot be taken leaves a result with the video
// alone and a note; a tool that fails for any other reason (a full disk, no
// descriptors, an I/O error) fails the task and an earlier result stays.
// The tools are small shell scripts put in the workspace in their place.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "pipeline/engine.h"
#include "sys/paths.h"
#include "sys/text.h"
#include "tests/pipeline/workspace_support.h"
#include "tests/support/temp_folder.h"

namespace {

using ke_test::t_TempFolder;

std::string Be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string Le32(uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}
std::string Box(const char* type, const std::string& body) {
  return Be32(static_cast<uint32_t>(8 + body.size())) + type + body;
}

const std::string kVideoOnly =
    Box("ftyp", std::string("isom\0\0\2\0isomiso2", 16)) + Box("mdat", "video") + ke_test::VideoMoov(25);
const std::string kWithSound = Box("ftyp", std::string("isom\0\0\2\0isomiso2", 16)) + Box("mdat", "both") +
                               ke_test::VideoMoov(25, Box("trak", "sound"));

// A 16-bit stereo WAV file at `rate` holding `bytes` bytes of samples.
std::string Wav(uint32_t rate, uint32_t bytes) {
  const std::string format = std::string("\1\0\2\0", 4) + Le32(rate) + Le32(rate * 4) + std::string("\4\0\20\0", 4);
  return "RIFF" + Le32(36 + bytes) + "WAVEfmt " + Le32(16) + format + "data" + Le32(bytes) + std::string(bytes, 's');
}

// A shell script standing in for a tool: `body` runs with the tool's arguments.
// The unpacked tool is removed first: its name may be one of several of one
// file, and the other names keep the real tool.
void PutTool(const std::wstring& path, const std::string& body) {
  mox::sys::IgnoreFailure(mox::sys::DeleteFilePath(path));
  ke_test::WriteFile(path, "#!/bin/sh\n" + body + "\n");
  chmod(mox::sys::ToSystemName(path).c_str(), 0755);
}

// Writes `bytes` to the file named by the script's argument number `n`.
std::string WriteArgument(int n, const std::string& bytes, const std::wstring& folder) {
  const std::wstring data = folder + L"bytes-" + std::to_wstring(n);
  ke_test::WriteFile(data, bytes);
  return "eval out=\\${" + std::to_string(n) + "}; cat '" + mox::sys::ToSystemName(data) + "' > \"$out\"";
}

struct t_AudioCase {
  const char* name;
  const char* extractor;  // script body; empty: writes `wav`
  std::string wav;
  const char* naac;       // empty: writes an AAC file
  const char* mux;        // empty: writes the file with sound
  t_TaskState state;
  const wchar_t* left_out;   // the note on a video-only result
  const wchar_t* error;      // the error text of a failed task
};

TEST(AudioRoad, OnlySoundThatCannotBeTakenGivesAVideoOnlyResult) {
  const char* kNoSpace = "echo \"tool: cannot write x: No space left on device\" >&2; exit 1";
  const t_AudioCase cases[] = {
      {"all well", "", Wav(48000, 64), "", "", t_TaskState::Done, L"", nullptr},
      {"extractor: no space", "exit 28", "", "", "", t_TaskState::Error, L"",
       L"failed to make the sound ( wav_extractor.exe returned 28: No space left on device )"},
      {"extractor: too many open files", "exit 24", "", "", "", t_TaskState::Error, L"",
       L"failed to make the sound ( wav_extractor.exe returned 24: Too many open files )"},
      {"extractor: killed", "kill -9 $$", "", "", "", t_TaskState::Error, L"", nullptr},
      {"extractor: damaged sound chunks", "exit 38", "", "", "", t_TaskState::Done,
       L"wav_extractor.exe returned 38: the clip ends inside a chunk", nullptr},
      {"encoder: no space", "", Wav(48000, 64), kNoSpace, "", t_TaskState::Error, L"",
       L"failed to make the sound ( naac.exe returned 1: tool: cannot write x: No space left on device )"},
      {"multiplexer: no space", "", Wav(48000, 64), "", kNoSpace, t_TaskState::Error, L"",
       L"failed to make the sound ( m4bx.exe returned 1: tool: cannot write x: No space left on device )"},
      {"no samples", "", Wav(48000, 0), "exit 1", "exit 1", t_TaskState::Done,
       L"the clip's sound holds no samples", nullptr},
      {"a rate AAC cannot carry", "", Wav(4000, 64), "exit 1", "exit 1", t_TaskState::Done,
       L"sound at 4000 Hz cannot be carried as AAC", nullptr},
  };
  // Each case on the chain after the video, and on the road beside an
  // encoder (a stand-in stage that takes a few ticks, then joins the sound):
  // the same outcome either way.
  for (const bool beside : {false, true}) {
  for (const t_AudioCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (beside ? ", beside the encoder" : ", after the video"));
    t_TempFolder temp;
    t_TempFolder data;
    ke_test::WriteFile(temp / L"clip.avi", "source bytes");
    ke_test::WriteFile(temp / L"clip_plain.mp4", kWithSound + "earlier");
    ke_test::t_WorkspaceEngine run([&](t_Pipeline& p) {
      ke_test::WriteFile(p.video_file, kVideoOnly);
      const std::wstring& d = data.Path();
      PutTool(p.tool_paths[t_Pipeline::WavExtractor], *c.extractor ? c.extractor : WriteArgument(2, c.wav, d));
      PutTool(p.tool_paths[t_Pipeline::Naac], *c.naac ? c.naac : "eval out=\\${$#}; echo aac > \"$out\"");
      // The tagging run of the multiplexer ends well and changes nothing.
      PutTool(p.tool_paths[t_Pipeline::M4bx],
              std::string("[ \"$1\" = -itags ] && exit 0\n") + (*c.mux ? c.mux : WriteArgument(5, kWithSound, d)));
      if (!beside) return p.SetNextStage(&t_Pipeline::ExtractAudio);
      p.StartSound();
      // The stage is copied at each step: the count lives outside it.
      p.SetNextStage([ticks = std::make_shared<int>(0)](t_Pipeline& q) {
        if (++*ticks == 20) q.SetNextStage(&t_Pipeline::JoinSound);
      });
    });
    run.engine.EnqueueSource(temp / L"clip.avi");
    // The scripts take their time: ticks as a front-end gives them.
    for (int i = 0; i < 2000 && run.engine.HasWork(); ++i) {
      run.engine.SchedulerTick();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const t_Task& task = run.Task();
    ASSERT_EQ(task.state, c.state) << mox::sys::ToUtf8(ErrorText(task));
    EXPECT_EQ(task.audio_left_out, c.left_out);
    if (c.state == t_TaskState::Error) {
      if (c.error != nullptr) {
        EXPECT_EQ(ErrorText(task), c.error);
      }
      EXPECT_EQ(task.error_code, t_TaskError::AudioFailed);
      EXPECT_EQ(ke_test::ReadFile(temp / L"clip_plain.mp4"), kWithSound + "earlier");
    } else {
      EXPECT_EQ(ke_test::ReadFile(temp / L"clip_plain.mp4"), *c.left_out ? kVideoOnly : kWithSound);
    }
    EXPECT_FALSE(mox::sys::PathExists(temp / L"TEMP Kivra Encoder"));
  }
  }
}

}  // namespace
#endif
