// kivra-encoder-cli as a user runs it: arguments, exit codes, what it prints,
// and stopping it mid-encode.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "sys/module.h"
#include "sys/paths.h"
#include "sys/text.h"
#include "tests/support/command.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace {

using ke_test::RunCommand;
using ke_test::t_TempFolder;
using mox::sys::ToUtf8;

std::string Cli() { return ToUtf8(mox::sys::ProgramFolder()) + "kivra-encoder-cli"; }

void MakeClip(const std::wstring& path, const std::string& size) {
  const auto result = RunCommand({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                  "testsrc=size=" + size + ":rate=25:duration=0.4", "-c:v", "huffyuv",
                                  "file:" + ToUtf8(path)});
  ASSERT_EQ(result.exit_code, 0) << result.output;
}

bool HaveMediaTools() { return ke_test::HaveProgram("ffmpeg") && ke_test::HaveProgram("x264"); }

struct t_UsageCase {
  std::vector<std::string> args;
  int exit_code;
  const char* says;
};

TEST(Cli, UsageAndItsErrors) {
  const t_UsageCase cases[] = {
      {{"--help"}, 0, "Usage: kivra-encoder-cli"},
      {{}, 2, "no file or folder"},
      {{"--frobnicate", "a.avi"}, 2, "unknown option '--frobnicate'"},
      {{"--preset"}, 2, "--preset needs a name"},
      {{"--preset", "nosuch", "a.avi"}, 2, "no preset named 'nosuch'"},
  };
  for (const t_UsageCase& c : cases) {
    std::vector<std::string> argv = {Cli()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto result = RunCommand(argv);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.output;
    EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
  }
}

TEST(Cli, ListsTheBuiltInPresetsWithTheTickedOnesMarked) {
  const auto result = RunCommand({Cli(), "--list-presets"});
  EXPECT_EQ(result.exit_code, 0);
  for (const char* line : {"* preview", "* standart", "  deluxe", "  express"})
    EXPECT_NE(result.output.find(line), std::string::npos) << line << "\n" << result.output;
}

TEST(Cli, ReadsTheConfigurationBesideTheProgram) {
  t_TempFolder temp;
  const std::string copy = ToUtf8(temp / L"kivra-encoder-cli");
  std::filesystem::copy_file(Cli(), copy);
  ke_test::WriteFile(temp / L"Kivra Encoder.config.xml",
                     "<kivra_encoder><presets><preset name=\"mine\" on=\"1\"><video cmd=\" --crf 1\"/>"
                     "</preset></presets></kivra_encoder>");
  const auto result = RunCommand({copy, "--list-presets"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.output.find("* mine"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("preview"), std::string::npos) << result.output;
}

TEST(Cli, NothingToEncodeIsAFailure) {
  t_TempFolder temp;
  ke_test::WriteFile(temp / L"notes.txt", "");
  const auto result = RunCommand({Cli(), ToUtf8(temp.Path())});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.output.find("nothing to encode"), std::string::npos) << result.output;
}

TEST(Cli, EncodesAFolderAndReportsEachTask) {
  if (!HaveMediaTools()) GTEST_SKIP() << "ffmpeg and x264 are needed";
  t_TempFolder temp;
  ke_test::MakeFolder(temp / L"clips");
  MakeClip(temp / L"clips/good.avi", "96x64");
  ke_test::WriteFile(temp / L"clips/broken.avi", std::string(300, 'x'));  // not an AVI file
  const auto result = RunCommand({Cli(), "--preset", "express", ToUtf8(temp / L"clips")});
  EXPECT_EQ(result.exit_code, 1) << result.output;  // one task failed
  EXPECT_NE(result.output.find("good_express.mp4: done"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("broken_express.mp4: error: unsupported file type"), std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("1 of 2 tasks done"), std::string::npos) << result.output;
  EXPECT_TRUE(mox::sys::PathExists(temp / L"clips/good_express.mp4"));
  EXPECT_FALSE(mox::sys::PathExists(temp / L"clips/TEMP Kivra Encoder"));
}

TEST(Cli, EveryTaskDoneExitsWithZero) {
  if (!HaveMediaTools()) GTEST_SKIP() << "ffmpeg and x264 are needed";
  t_TempFolder temp;
  MakeClip(temp / L"a.avi", "96x64");
  const auto result = RunCommand({Cli(), "--preset", "express", "--", ToUtf8(temp / L"a.avi")});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_TRUE(mox::sys::PathExists(temp / L"a_express.mp4"));
}

// The program's state letter in /proc ('T' when stopped), or 0.
char ProcessState(pid_t pid) {
  const std::string stat = ke_test::ReadFile(mox::sys::FromUtf8("/proc/" + std::to_string(pid) + "/stat"));
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : 0;
}

// Starts the program on `clip` with `preset`, its output in `log`, and waits
// until the encoder works.
pid_t StartEncoding(const std::string& preset, const std::wstring& clip, const std::wstring& log) {
  const std::string cli = Cli();
  const std::string clip_path = ToUtf8(clip);
  const std::string log_path = ToUtf8(log);
  char* argv[] = {const_cast<char*>(cli.c_str()), const_cast<char*>("--preset"), const_cast<char*>(preset.c_str()),
                  const_cast<char*>(clip_path.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The log says each stage as the task enters it.
  bool encoding = false;
  for (int i = 0; i < 600 && !(encoding = ke_test::ReadFile(log).find("Encoding video") != std::string::npos); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(encoding) << "the encoder never started";
  return pid;
}

// Ctrl+Z: the program freezes its tool and stops itself, as the shell expects.
void SuspendAndWaitUntilStopped(pid_t pid) {
  kill(pid, SIGTSTP);
  bool stopped = false;
  for (int i = 0; i < 600 && !(stopped = ProcessState(pid) == 'T'); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(stopped) << "the program did not stop on SIGTSTP";
}

int ExitCodeOf(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Cli, AStopRequestEndsTheToolAndRemovesTheWorkspaceAlsoWhilePaused) {
  if (!HaveMediaTools()) GTEST_SKIP() << "ffmpeg and x264 are needed";
  struct t_Case {
    int signal_number;
    bool paused;
  };
  for (const t_Case c : {t_Case{SIGTERM, false}, t_Case{SIGINT, false}, t_Case{SIGTERM, true}, t_Case{SIGINT, true}}) {
    SCOPED_TRACE(std::string(strsignal(c.signal_number)) + (c.paused ? ", paused" : ", running"));
    t_TempFolder temp;
    MakeClip(temp / L"a.avi", "512x384");
    const pid_t pid = StartEncoding("preview", temp / L"a.avi", temp / L"log");
    if (c.paused) SuspendAndWaitUntilStopped(pid);
    kill(pid, c.signal_number);
    // A shell's kill of a stopped job continues it, so that it sees the signal.
    if (c.paused) kill(pid, SIGCONT);
    EXPECT_EQ(ExitCodeOf(pid), 130) << ke_test::ReadFile(temp / L"log");
    EXPECT_FALSE(mox::sys::PathExists(temp / L"TEMP Kivra Encoder"));
    EXPECT_FALSE(mox::sys::PathExists(temp / L"a_preview.mp4"));
    EXPECT_NE(ke_test::ReadFile(temp / L"log").find("interrupted"), std::string::npos);
  }
}

TEST(Cli, APausedEncodeGoesOnWhenContinued) {
  if (!HaveMediaTools()) GTEST_SKIP() << "ffmpeg and x264 are needed";
  t_TempFolder temp;
  MakeClip(temp / L"a.avi", "512x384");
  const pid_t pid = StartEncoding("preview", temp / L"a.avi", temp / L"log");
  SuspendAndWaitUntilStopped(pid);
  kill(pid, SIGCONT);
  EXPECT_EQ(ExitCodeOf(pid), 0) << ke_test::ReadFile(temp / L"log");
  const std::string log = ke_test::ReadFile(temp / L"log");
  EXPECT_NE(log.find("paused"), std::string::npos) << log;
  EXPECT_NE(log.find("a_preview.mp4: done in "), std::string::npos) << log;
  EXPECT_TRUE(mox::sys::PathExists(temp / L"a_preview.mp4"));
  EXPECT_FALSE(mox::sys::PathExists(temp / L"TEMP Kivra Encoder"));
}

}  // namespace
