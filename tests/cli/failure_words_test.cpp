// Every failure said in words on the command line: the step that failed, the
// path it concerned and the system's own description of the error; a clip
// refused for its video names the compression found; a clip that ended early
// is done, with a warning that says so.
#include <gtest/gtest.h>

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
       "clip_express.mp4: error: problem with source file path ( 21 )",
       "kivra-encoder-cli: [1/1] clip_express.mp4: checking the names of the clip and its result "
       "{folder}/clip_express.mp4: Is a directory\n"},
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

}  // namespace
