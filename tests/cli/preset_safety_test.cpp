// SPDX-License-Identifier: GPL-2.0-or-later
// kivra-encoder-cli with a configuration whose presets would make the encoder
// write raw pictures outside the working folder: they are passed over with a
// warning, and nothing is written there.
#include <gtest/gtest.h>

#include <string>

#include "sys/paths.h"
#include "sys/text.h"
#include "tests/cli/program_copy.h"
#include "tests/support/command.h"
#include "tests/support/temp_folder.h"

namespace {

using ke_cli_test::CopyOfTheProgram;
using ke_test::RunCommand;
using ke_test::t_TempFolder;
using mox::sys::ToUtf8;

// Runs a copy of the program with a configuration of three presets beside it and one generated
// clip. Two of the presets carry --dump-yuv, one in its video command and the other behind a valid
// method name in resize_method, so both ways into the encoder's arguments are tried. The run must
// name each skipped preset with its reason and still exit with 0. The files on disk are checked
// last: no dump, no result of a skipped preset, but the result of the plain one.
TEST(CliPresetSafety, PresetsThatWouldWriteOutsideAreWarnedAboutAndWriteNothing) {
  if (!ke_test::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed";
  t_TempFolder temp;
  // This also makes the bin folder, into which the configuration is written further down.
  const std::string program = CopyOfTheProgram(temp / L"bin");
  // The folder has to exist, or a missing dump could simply mean that there was nowhere to write
  // it.
  ke_test::MakeFolder(temp / L"outside");
  const std::string dump = ToUtf8(temp / L"outside/dump.yuv");
  const std::string resized_dump = ToUtf8(temp / L"outside/resized.yuv");
  // Each preset on its own would write its raw pictures to its path.
  ke_test::WriteFile(temp / L"bin/Kivra Encoder.config.xml",
                     "<kivra_encoder><presets>"
                     "<preset name=\"plain\" on=\"1\" suffix=\"_plain\"><video cmd=\" --preset ultrafast "
                     "--quiet\"/></preset>"
                     "<preset name=\"dump\" on=\"1\" suffix=\"_dump\"><video cmd=\" --preset ultrafast --quiet "
                     "--dump-yuv &quot;" + dump + "&quot;\"/></preset>"
                     "<preset name=\"resized\" on=\"1\" suffix=\"_resized\"><video cmd=\" --preset ultrafast "
                     "--quiet\" max_width=\"32\" max_height=\"32\" resize_method=\"spline --dump-yuv " +
                         resized_dump + "\"/></preset>"
                     "</presets></kivra_encoder>");
  ke_test::MakeFolder(temp / L"clips");
  // At 96x64 the clip is larger than the 32x32 limit of the "resized" preset, so that preset has a
  // reason to resize.
  const auto made = RunCommand({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                "testsrc=size=96x64:rate=25:duration=0.4", "-c:v", "huffyuv",
                                "file:" + ToUtf8(temp / L"clips/clip.avi")});
  ASSERT_EQ(made.exit_code, 0) << made.output;

  const auto run = RunCommand({program, ToUtf8(temp / L"clips/clip.avi")});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // The folder's path is made with its closing slash, so the file name follows directly. Presets
  // are numbered from 1 in the order of the configuration, which makes "dump" number 2.
  const std::string config = "kivra-encoder-cli: warning: configuration \"" + ToUtf8(temp / L"bin/") +
                             "Kivra Encoder.config.xml\": ";
  EXPECT_NE(run.output.find(config + "preset 2 (\"dump\") skipped: its video command holds \"--dump-yuv " + dump +
                            "\", which names a file: only the program chooses the files its tools read and write\n"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find(config + "preset 3 (\"resized\") skipped: its resize_method \"spline --dump-yuv " +
                            resized_dump +
                            "\" is none the encoder knows (fastbilinear, bilinear, bicubic, experimental, point, "
                            "area, bicublin, gauss, sinc, lanczos, spline)\n"),
            std::string::npos)
      << run.output;

  EXPECT_FALSE(mox::sys::PathExists(temp / L"outside/dump.yuv"));
  EXPECT_FALSE(mox::sys::PathExists(temp / L"outside/resized.yuv"));
  EXPECT_FALSE(mox::sys::PathExists(temp / L"clips/clip_dump.mp4"));
  EXPECT_FALSE(mox::sys::PathExists(temp / L"clips/clip_resized.mp4"));
  // Without this result the absent files above would prove little, as an encoder that never ran
  // leaves none either.
  EXPECT_TRUE(mox::sys::PathExists(temp / L"clips/clip_plain.mp4"));  // the safe preset still encodes
}

}  // namespace
