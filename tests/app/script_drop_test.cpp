// SPDX-License-Identifier: GPL-2.0-or-later
// An AviSynth script dropped on the real window, which carries the real tool
// set: the tools find AviSynth as they find a user's, by the system's search
// for libraries (here a folder on PATH holding the AviSynth+ the tests build),
// and the script's frames and sound reach the result beside it.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>

#include "pipeline/media_checks.h"
#include "sys/text.h"
#include "tests/app/drop_data.h"
#include "tests/app/window_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

const std::wstring kAvisynthDir = KE_AVISYNTH_DLL_DIR;

TEST(ScriptDrop, AScriptDroppedOnTheWindowIsEncodedBesideIt) {
  if (GetFileAttributesW((kAvisynthDir + L"\\AviSynth.dll").c_str()) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "AviSynth+ is not built (no AviSynth.dll in " << mox::sys::ToUtf8(kAvisynthDir)
                 << "): scripts/setup builds it from avisynthplus-3.7.5.tar.gz, which it did not find";
  wchar_t path[32768];
  const DWORD length = GetEnvironmentVariableW(L"PATH", path, 32768);
  ASSERT_TRUE(SetEnvironmentVariableW(L"PATH", (kAvisynthDir + L";" + std::wstring(path, length)).c_str()));

  ke_test::t_TempFolder folder;
  const std::wstring script = folder / L"dropped \u00e9.avs";
  ke_test::WriteFile(script, "ColorBars(width=64, height=48, pixel_type=\"YV12\").Trim(0, 4)\n");
  std::vector<t_Preset> presets = ke_test::BuiltInPresets();
  for (t_Preset& preset : presets) preset.on = preset.name == L"express";
  ke_test::t_Window w(presets);
  ke_test::t_TestData data({script});
  const ke_test::t_Effects effects = ke_test::DragAndDrop(*w.app.drop_target, data);
  EXPECT_EQ(effects.drop, static_cast<DWORD>(DROPEFFECT_COPY));
  ASSERT_EQ(w.app.engine.Tasks().size(), 1u);
  ASSERT_TRUE(w.PumpUntil([&] { return !w.app.engine.HasWork(); }, std::chrono::minutes(10)));

  const t_Task& task = w.app.engine.Tasks()[0];
  ASSERT_EQ(task.state, t_TaskState::Done) << mox::sys::ToUtf8(task.tool_output);
  const std::wstring result = folder / L"dropped \u00e9_express.mp4";
  uint32_t frames = 0;
  ASSERT_TRUE(CountMp4VideoFrames(result, frames));
  EXPECT_EQ(frames, 5u);
  EXPECT_EQ(GetFileAttributesW((folder / L"TEMP Kivra Encoder").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
