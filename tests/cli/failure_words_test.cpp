// SPDX-License-Identifier: GPL-2.0-or-later
// Every failure said in words on the command line: the step that failed, the
// path it concerned and the system's own description of the error; a clip
// refused for its video names the compression found; a clip that ended early
// is done, with a warning that says so.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sys/module.h"
#include "sys/text.h"
#include "tests/support/command.h"
#include "tests/support/temp_folder.h"

namespace {

using ke_test::RunCommand;
using ke_test::t_TempFolder;
using mox::sys::ToUtf8;

std::string Cli() { return ToUtf8(mox::sys::ProgramFolder()) + "kivra-encoder-cli"; }

void Ffmpeg(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const auto result = RunCommand(argv);
  ASSERT_EQ(result.exit_code, 0) << result.output;
}

struct t_FailureCase {
  const char* name;
  const char* video_codec;  // the clip's
  const char* in_the_way;   // a folder made at this name beside the clip, or null
  const char* stdout_line;  // what the task's line says
  const char* why;          // the line on standard error that says why
};

TEST(CliFailures, SayTheStepThePathAndTheSystemsWords) {
  if (!ke_test::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed";
  const t_FailureCase cases[] = {
      {"a folder at the result's name", "huffyuv", "clip_express.mp4",
       "clip_express.mp4: error: a folder has the result's name",
       "kivra-encoder-cli: [1/1] clip_express.mp4: putting the result in place {folder}/clip_express.mp4\n"},
      {"video the encoder does not take", "mjpeg", nullptr, "clip_express.mp4: error: unsupported file type ( MJPG )",
       "kivra-encoder-cli: [1/1] clip_express.mp4: reading the clip's video {folder}/clip.avi\n"},
  };
  for (const t_FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    t_TempFolder temp;
    std::string folder = ToUtf8(temp.Path());
    if (folder.back() == '/') folder.pop_back();
    Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=96x64:rate=25:duration=0.4", "-c:v", c.video_codec,
            folder + "/clip.avi"});
    if (c.in_the_way != nullptr) std::filesystem::create_directories(folder + "/" + c.in_the_way + "/inside");
    const auto run = RunCommand({Cli(), "--preset", "express", folder + "/clip.avi"});
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find(c.stdout_line), std::string::npos) << run.output;
    std::string why = c.why;
    why.replace(why.find("{folder}"), 8, folder);
    EXPECT_NE(run.output.find(why), std::string::npos) << run.output;
    if (c.in_the_way != nullptr) {
      EXPECT_TRUE(std::filesystem::is_directory(folder + "/" + c.in_the_way + "/inside"));
    }
  }
}

TEST(CliFailures, AClipThatEndedEarlyIsDoneWithAWarning) {
  if (!ke_test::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed";
  t_TempFolder temp;
  const std::string clip = ToUtf8(temp.Path()) + "/cut.avi";
  Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=96x64:rate=25:duration=2", "-c:v", "huffyuv", clip});
  std::filesystem::resize_file(clip, std::filesystem::file_size(clip) / 2);
  const auto run = RunCommand({"env", "LC_ALL=C", Cli(), "--preset", "standart", clip});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("cut_standart.mp4: done"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("kivra-encoder-cli: warning: [1/1] cut_standart.mp4: the clip ended after "),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find(" of 50 frames\n"), std::string::npos) << run.output;
}

// The program run as another user than the files' owner (nobody, when the
// tests run as root, for whom no rights are missing).
std::vector<std::string> AsOtherUser(std::vector<std::string> argv) {
  if (geteuid() == 0) argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  return argv;
}

// A clip the system cannot read, or no clip at all behind its name, fails
// with the system's reason, never as a file of the wrong type.
TEST(CliFailures, AClipThatCannotBeReadSaysWhy) {
  if (geteuid() == 0 && !ke_test::HaveProgram("setpriv")) GTEST_SKIP() << "setpriv is needed";
  t_TempFolder temp;
  const std::string folder = ToUtf8(temp.Path());
  std::filesystem::permissions(folder, std::filesystem::perms::all);
  ke_test::WriteFile(temp / L"locked.avi", "RIFF");
  std::filesystem::permissions(folder + "locked.avi", std::filesystem::perms::none);
  ASSERT_EQ(mkfifo((folder + "fifo.avi").c_str(), 0666), 0);
  const auto run = RunCommand(AsOtherUser({Cli(), "--preset", "express", folder + "locked.avi", folder + "fifo.avi"}));
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_EQ(run.output.find("unsupported file type"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("locked_express.mp4: error: cannot read source ( 13 )"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("locked_express.mp4: reading the clip " + folder + "locked.avi: Permission denied\n"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("fifo_express.mp4: error: cannot read source ( not a regular file )"), std::string::npos)
      << run.output;
}

// A folder the search cannot look into, and a path below a folder that
// cannot be searched, are named with the system's reason, and the run fails
// although every clip it found was encoded (or listed).
TEST(CliFailures, WhatCannotBeSearchedIsNamedAndTheRunFails) {
  if (geteuid() == 0 && !ke_test::HaveProgram("setpriv")) GTEST_SKIP() << "setpriv is needed";
  t_TempFolder temp;
  const std::string folder = ToUtf8(temp.Path());
  std::filesystem::create_directories(folder + "clips/locked");
  ke_test::WriteFile(temp / L"clips/locked/hidden.avi", "RIFF");
  ke_test::WriteFile(temp / L"clips/seen.avi", "RIFF");
  std::filesystem::permissions(folder + "clips/locked", std::filesystem::perms::none);
  const auto run = RunCommand(AsOtherUser({Cli(), "--list-tasks", "--preset", "express", folder + "clips",
                                           folder + "clips/locked/hidden.avi"}));
  std::filesystem::permissions(folder + "clips/locked", std::filesystem::perms::owner_all);
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.output.find(folder + "clips/seen.avi\texpress\t"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("kivra-encoder-cli: not searched: " + folder + "clips/locked: Permission denied\n"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("kivra-encoder-cli: cannot reach " + folder +
                            "clips/locked/hidden.avi: Permission denied\n"),
            std::string::npos)
      << run.output;
}

}  // namespace
