// SPDX-License-Identifier: GPL-2.0-or-later
// kivra-encoder-cli as a user runs it: arguments, exit codes, what it prints,
// and stopping it mid-encode.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "sys/module.h"
#include "sys/paths.h"
#include "sys/text.h"
#include "tests/cli/program_copy.h"
#include "tests/support/command.h"
#include "tests/support/temp_folder.h"

// Runs the encoder's command-line program as a child process and checks its exit code, the text it
// prints, the files it leaves and how it answers signals. Short runs go through RunCommand; where
// the two output streams must be told apart or a hang must not block the suite, RunWithDeadline
// does the job. The signal tests start the program in the background with StartProgram, which
// returns once the log shows the encoders at work, then signal it and collect it with ExitCodeOf.
// Each test works in a temporary folder of its own. Tests that really encode skip themselves when
// the media tools are absent.
extern char** environ;

namespace {

using ke_cli_test::CopyOfTheProgram;
using ke_test::RunCommand;
using ke_test::t_TempFolder;
using mox::sys::ToUtf8;

// The program is looked for in the folder of the running test program, so both have to be built
// into the same place. No slash is added between the two parts: the folder's name has to end with
// one.
std::string Cli() { return ToUtf8(mox::sys::ProgramFolder()) + "kivra-encoder-cli"; }

// Makes a silent test clip; `size` is written as width x height, such as "96x64". At 25 frames a
// second, 0.4 seconds come to 10 frames, so an encode stays short. The ASSERT inside leaves only
// this helper: the failure is recorded, but the calling test goes on.
void MakeClip(const std::wstring& path, const std::string& size) {
  // The "file:" prefix makes ffmpeg take the rest as a plain path, even where a colon in it would
  // otherwise read as a protocol. With -y it overwrites without asking.
  const auto result = RunCommand({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                  "testsrc=size=" + size + ":rate=25:duration=0.4", "-c:v", "huffyuv",
                                  "file:" + ToUtf8(path)});
  ASSERT_EQ(result.exit_code, 0) << result.output;
}

bool HaveMediaTools() { return ke_test::HaveProgram("ffmpeg") && ke_test::HaveProgram("x264"); }

// Same picture as MakeClip with a tone beside it, stored as 16-bit PCM at 8000 samples a second:
// 0.4 seconds are 3200 samples. The sound is there so that the program has to run its AAC encoder.
void MakeClipWithSound(const std::wstring& path) {
  const auto result = RunCommand({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                  "testsrc=size=96x64:rate=25:duration=0.4", "-f", "lavfi", "-i",
                                  "sine=duration=0.4", "-c:v", "huffyuv", "-c:a", "pcm_s16le", "-ar", "8000",
                                  "file:" + ToUtf8(path)});
  ASSERT_EQ(result.exit_code, 0) << result.output;
}

// What became of one run. The defaults are also what a caller gets when the program could not be
// started, so a test has to check `finished` or a field that differs from its default.
struct t_Run {
  bool finished = false;  // false: it overran its deadline and was killed
  bool exited = false;    // ended by exit, not by a signal
  // Stays -1 unless the program ended by exit, so comparing it with an expected code also catches
  // a run that was killed.
  int exit_code = -1;
  // The signal that ended the program, or 0. After an overrun this is normally SIGKILL, sent by
  // the deadline itself.
  int signal = 0;
  std::string out;  // standard output; empty when it was closed at once
  std::string err;
};

// Runs the program with its standard output and standard error apart, and
// kills it when it is still running after `seconds`. With `close_output`
// the reading end of its standard output is closed at once, as `| head -1`
// does once it has its line.
t_Run RunWithDeadline(const std::vector<std::string>& argv, int seconds, bool close_output = false) {
  // The child writes into two pipes while this side polls both. Reading them together matters:
  // draining one to its end first could leave the child blocked on the other once that pipe is
  // full.
  t_Run run;
  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input is empty, so a program or tool that tries to read from it gets end of file at
  // once and does not wait for a terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // The child keeps just the copies at 1 and 2. If it held the reading end of its own output pipe
  // too, closing that end here would not break the pipe, and the closed-output case would test
  // nothing.
  for (int fd : {out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&actions, fd);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  // posix_spawn takes the arguments as an array ended by a null pointer. The pointers lead into
  // `argv`, which outlives the call.
  args.push_back(nullptr);
  pid_t pid = 0;
  // No search along PATH is made, so the first argument has to be a path to the program.
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The writing ends have to be closed on this side as well, or the reads below would not see end
  // of file after the child has gone.
  close(out[1]);
  close(err[1]);
  if (close_output) {
    close(out[0]);
    // A negative descriptor marks a stream as done: poll skips it, and the loops below neither
    // read nor close it again.
    out[0] = -1;
  }
  if (spawned != 0) return run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  for (;;) {
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    // Waits at most 50 ms, so that the deadline is looked at even while the child is silent. With
    // both streams closed this is merely a short sleep between two looks at the child.
    poll(fds, 2, 50);
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN: a hangup without data shows up as a read of 0
      // bytes, which closes the stream.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? run.out : run.err).append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        (i == 0 ? out[0] : err[0]) = -1;
      }
    }
    // A run counts as finished when both streams have ended and the child has been collected. A
    // tool left behind that still holds one of the streams therefore keeps the run going until the
    // deadline.
    if (out[0] < 0 && err[0] < 0 && waitpid(pid, &status, WNOHANG) == pid) {
      run.finished = true;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Collects the killed child, so that no zombie remains and `status` tells of the signal.
      waitpid(pid, &status, 0);
      break;
    }
  }
  for (int fd : {out[0], err[0]}) {
    if (fd >= 0) close(fd);
  }
  run.exited = WIFEXITED(status);
  run.exit_code = run.exited ? WEXITSTATUS(status) : -1;
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return run;
}

// One command line, the exit code it must give and a piece of text its output must contain. In the
// table below 2 stands for a command line that was refused, while 1 shows that it was accepted and
// the run itself failed.
struct t_UsageCase {
  std::vector<std::string> args;
  int exit_code;
  const char* says;
};

TEST(Cli, UsageAndItsErrors) {
  // The large job counts probe number parsing: 4294967295 is the largest 32-bit unsigned value and
  // would turn into -1 in a signed 32-bit integer, and 99999999999 does not fit 32 bits at all. 64
  // is the first count above the limit of 63. These three end with 1, not 2, because the count is
  // lowered with a warning and the run goes on.
  const t_UsageCase cases[] = {
      {{"--help"}, 0, "Usage: kivra-encoder-cli"},
      {{}, 2, "no file or folder"},
      {{"--frobnicate", "a.avi"}, 2, "unknown option '--frobnicate'"},
      {{"--preset"}, 2, "--preset needs a name"},
      {{"--preset", "nosuch", "a.avi"}, 2, "no preset named 'nosuch'"},
      {{"--jobs", "a.avi"}, 2, "--jobs needs a number"},
      {{"--jobs", "-1", "a.avi"}, 2, "--jobs needs a number"},
      {{"--jobs", "4x", "a.avi"}, 2, "--jobs needs a number"},
      // More jobs than run at once: the most, said so, whatever the digits.
      {{"--jobs", "99999999999", "--list-tasks", "a.avi"}, 1,
       "warning: --jobs 99999999999: at most 63 encoders run at once; 63 it is"},
      {{"--jobs", "4294967295", "--list-tasks", "a.avi"}, 1, "warning: --jobs 4294967295: at most 63"},
      {{"--jobs", "64", "--list-tasks", "a.avi"}, 1, "warning: --jobs 64: at most 63"},
      {{"--workspace-root"}, 2, "--workspace-root needs a folder"},
      {{"-0", "a.avi"}, 2, "-0 goes with --list-tasks"},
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
  // The two characters before a name are the mark: an asterisk and a blank for a ticked preset,
  // two blanks for the others.
  for (const char* line : {"* preview", "* standart", "  deluxe", "  express"})
    EXPECT_NE(result.output.find(line), std::string::npos) << line << "\n" << result.output;
}

TEST(Cli, ReadsTheConfigurationBesideTheProgram) {
  t_TempFolder temp;
  const std::string copy = ToUtf8(temp / L"kivra-encoder-cli");
  // The configuration is looked for beside the program, so a copy in the temporary folder gets its
  // own without touching the build folder.
  std::filesystem::copy_file(Cli(), copy);
  ke_test::WriteFile(temp / L"Kivra Encoder.config.xml",
                     "<kivra_encoder><presets><preset name=\"mine\" on=\"1\"><video cmd=\" --crf 1\"/>"
                     "</preset></presets></kivra_encoder>");
  const auto result = RunCommand({copy, "--list-presets"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.output.find("* mine"), std::string::npos) << result.output;
  // A configuration with presets replaces the built-in ones; it does not add to them.
  EXPECT_EQ(result.output.find("preview"), std::string::npos) << result.output;
}

TEST(Cli, AFifoAtTheConfigurationPathIsNeitherWaitedForNorRead) {
  t_TempFolder temp;
  const std::string copy = ToUtf8(temp / L"kivra-encoder-cli");
  std::filesystem::copy_file(Cli(), copy);
  const std::string config = ToUtf8(temp / L"Kivra Encoder.config.xml");
  // Opening a FIFO for reading normally blocks until somebody opens it for writing, and nobody
  // does here. A program that simply opened its configuration would hang until the deadline of 20
  // seconds.
  ASSERT_EQ(mkfifo(config.c_str(), 0600), 0);
  const t_Run run = RunWithDeadline({copy, "--list-presets"}, 20);
  ASSERT_TRUE(run.finished) << "the program waited for the FIFO";
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find("* preview"), std::string::npos) << run.out;  // the built-in presets
  EXPECT_NE(run.err.find("kivra-encoder-cli: warning: configuration \"" + config +
                         "\" is not a regular file and was not read; the built-in presets are used"),
            std::string::npos)
      << run.err;
}

TEST(Cli, ConfigurationProblemsAreWarnings) {
  t_TempFolder temp;
  const std::string copy = ToUtf8(temp / L"kivra-encoder-cli");
  std::filesystem::copy_file(Cli(), copy);
  // Four presets, each for one rule: a suffix with a slash could lead the result out of the clip's
  // folder, "one" and "two" would write the same file, and "three" differs from them just in the
  // case of a letter.
  ke_test::WriteFile(temp / L"Kivra Encoder.config.xml",
                     "<kivra_encoder><presets>"
                     "<preset name=\"escape\" suffix=\"_x/../../../tmp/ESCAPED\"><video cmd=\" --crf 1\"/></preset>"
                     "<preset name=\"one\" on=\"1\" suffix=\"_same\"><video cmd=\" --crf 1\"/></preset>"
                     "<preset name=\"two\" on=\"1\" suffix=\"_same\"><video cmd=\" --crf 2\"/></preset>"
                     "<preset name=\"three\" on=\"1\" suffix=\"_Same\"><video cmd=\" --crf 3\"/></preset>"
                     "</presets></kivra_encoder>");
  // 300 letters are no AVI file, so the task fails early and the test gets by without ffmpeg and
  // x264. The exit code is left unchecked; the warnings are what counts.
  ke_test::WriteFile(temp / L"broken.avi", std::string(300, 'x'));
  const t_Run run = RunWithDeadline({copy, ToUtf8(temp / L"broken.avi")}, 60);
  ASSERT_TRUE(run.finished);
  EXPECT_NE(run.err.find("kivra-encoder-cli: warning: configuration \"" + ToUtf8(temp.Path()) +
                         "Kivra Encoder.config.xml\": preset 1 (\"escape\") skipped: its suffix holds \"/\""),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("kivra-encoder-cli: warning: presets \"one\" and \"two\" have the same suffix"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("the result of \"two\" is made, not the result of \"one\""), std::string::npos) << run.err;
  // "_same" and "_Same" make two file names here.
  EXPECT_EQ(run.err.find("\"three\" have the same suffix"), std::string::npos) << run.err;
  // Warnings belong on standard error alone, so that a script reading standard output does not
  // meet them.
  EXPECT_EQ(run.out.find("warning"), std::string::npos) << run.out;
}

TEST(Cli, DotAndDotDotNameTheFoldersTheyMean) {
  t_TempFolder temp;
  ke_test::MakeFolder(temp / L"clips");
  // The subfolder has to exist, since "clips/sub/.." is resolved through it.
  ke_test::MakeFolder(temp / L"clips/sub");
  ke_test::WriteFile(temp / L"clips/broken.avi", std::string(300, 'x'));  // fails fast, yet is a task
  // All three spellings lead to the folder "clips". The error about broken.avi proves that the
  // folder was searched and its file became a task.
  for (const std::wstring& path : {temp / L"clips/.", temp / L"clips/sub/..", temp / L"clips/./sub/../"}) {
    const auto result = RunCommand({Cli(), "--preset", "express", ToUtf8(path)});
    EXPECT_NE(result.output.find("broken_express.mp4: error: unsupported file type"), std::string::npos)
        << ToUtf8(path) << "\n" << result.output;
    EXPECT_EQ(result.output.find("nothing to encode"), std::string::npos) << result.output;
  }
}

TEST(Cli, AMissingPathIsReportedAtOnceAndTheOthersStillRun) {
  if (!HaveMediaTools()) GTEST_SKIP() << "ffmpeg and x264 are needed";
  t_TempFolder temp;
  MakeClip(temp / L"a.avi", "96x64");
  const std::string missing = ToUtf8(temp / L"nothere.avi");
  const t_Run run =
      RunWithDeadline({Cli(), "--preset", "express", missing, ToUtf8(temp / L"a.avi"), "no/such/folder"}, 120);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_code, 1) << run.err;  // every task done, yet a path named nothing
  EXPECT_NE(run.err.find("kivra-encoder-cli: no such file or folder: " + missing + "\n"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("kivra-encoder-cli: no such file or folder: no/such/folder\n"), std::string::npos)
      << run.err;
  EXPECT_NE(run.out.find("a_express.mp4: done"), std::string::npos) << run.out;
  EXPECT_TRUE(mox::sys::PathExists(temp / L"a_express.mp4"));

  const t_Run alone = RunWithDeadline({Cli(), missing}, 60);
  EXPECT_EQ(alone.exit_code, 1);
  EXPECT_NE(alone.err.find("no such file or folder"), std::string::npos) << alone.err;
}

TEST(Cli, AClosedOutputPipeIsNoCrash) {
  if (!HaveMediaTools()) GTEST_SKIP() << "ffmpeg and x264 are needed";
  t_TempFolder temp;
  MakeClip(temp / L"a.avi", "96x64");
  // The last argument closes the reading end at once, so writing progress fails with a broken
  // pipe. Left at its default, SIGPIPE would end the program, and `exited` would be false.
  const t_Run run = RunWithDeadline({Cli(), "--preset", "express", ToUtf8(temp / L"a.avi")}, 120, true);
  ASSERT_TRUE(run.finished);
  EXPECT_TRUE(run.exited) << "ended by signal " << run.signal;
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(mox::sys::PathExists(temp / L"a_express.mp4"));
  // The workspace folder has to be gone even though nobody could read the progress.
  EXPECT_FALSE(mox::sys::PathExists(temp / L"TEMP Kivra Encoder"));
}

// A clip with sound and a configuration whose presets make the AAC encoder
// and the H.264 encoder fail, with a copy of the program beside it.
class CliToolFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the tests of this class need no check
    // of their own.
    if (!HaveMediaTools()) GTEST_SKIP() << "ffmpeg and x264 are needed";
    program = CopyOfTheProgram(temp / L"bin");
    // Neither preset is ticked; each test picks one by name. In each preset one tool gets an
    // option it does not know, while the other tool's options are meant to work, so the failure
    // can be pinned to that tool.
    ke_test::WriteFile(temp / L"bin/Kivra Encoder.config.xml",
                       "<kivra_encoder><presets>"
                       "<preset name=\"nosound\" suffix=\"_nosound\"><audio cmd=\" -no-such-option\"/>"
                       "<video cmd=\" --preset ultrafast --quiet\"/></preset>"
                       "<preset name=\"novideo\" suffix=\"_novideo\"><audio cmd=\" -q 0.5\"/>"
                       "<video cmd=\" --no-such-option\"/></preset>"
                       "</presets></kivra_encoder>");
    // The clip lies outside "bin", so the program's folder and the folder of the results are
    // different ones.
    MakeClipWithSound(temp / L"clip.avi");
  }

  t_TempFolder temp;
  std::string program;
};

// The AAC encoder refusing what it was given is no property of the clip's
// sound: the task fails with the tool's reason, and no result without sound
// is left.
TEST_F(CliToolFailures, AFailingSoundEncoderFailsTheTaskAndSaysWhy) {
  const t_Run run = RunWithDeadline({program, "--preset", "nosound", ToUtf8(temp / L"clip.avi")}, 120);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_NE(run.out.find("[1/1] clip_nosound.mp4: error: failed to make the sound ( naac.exe returned 2: "),
            std::string::npos)
      << run.out;
  EXPECT_FALSE(mox::sys::PathExists(temp / L"clip_nosound.mp4"));
}

TEST_F(CliToolFailures, AFailingEncoderShowsItsLastLines) {
  const t_Run run = RunWithDeadline({program, "--preset", "novideo", ToUtf8(temp / L"clip.avi")}, 120);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.out.find("clip_novideo.mp4: error: x264 returned an error"), std::string::npos) << run.out;
  // The position is kept so that the next search starts at the heading. The option's name then has
  // to come from the quoted lines and not from something printed earlier.
  const size_t heading = run.err.find("kivra-encoder-cli: [1/1] clip_novideo.mp4: the encoder's last lines:\n");
  ASSERT_NE(heading, std::string::npos) << run.err;
  // x264 names the option it did not know.
  EXPECT_NE(run.err.find("no-such-option", heading), std::string::npos) << run.err;
  EXPECT_FALSE(mox::sys::PathExists(temp / L"clip_novideo.mp4"));
}

// A word as bash reads it (its $'...' quoting undone), through bash itself.
std::string AsBashReadsIt(const std::string& word) {
  // The word goes into the command unquoted on purpose, so that bash undoes its quoting. A path
  // printed with too little quoting would be split or expanded and come back different. printf
  // adds no newline, so the result can be compared byte for byte.
  const auto result = RunCommand({"bash", "-c", "printf %s " + word});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  return result.output;
}

// The rest of the line after the first `before` in `text`.
std::string LineAfter(const std::string& text, const std::string& before) {
  const size_t start = text.find(before);
  // Text that is not found gives an empty string, which makes the caller's comparison fail without
  // an exception.
  if (start == std::string::npos) return {};
  const size_t from = start + before.size();
  // Without a newline after the match, find returns npos; the length is then huge and substr cuts
  // it to the end of the text.
  return text.substr(from, text.find('\n', from) - from);
}

// A clip whose name would set the terminal's title and clear its screen,
// with a byte that is not UTF-8, and a missing path with a C1 control: none
// of it reaches the output raw, and each path printed, read back by bash,
// names the file.
TEST(Cli, NamesAreShownEscapedAndCanBeCopiedBack) {
  if (!HaveMediaTools()) GTEST_SKIP() << "ffmpeg and x264 are needed";
  if (!ke_test::HaveProgram("bash")) GTEST_SKIP() << "bash is needed";
  t_TempFolder temp;
  const std::string folder = mox::sys::ToSystemName(temp.Path());
  // Holds ESC ]0; up to BEL, which sets a terminal's title, ESC [2J, which clears the screen, and
  // the byte 0xFF, which cannot occur in UTF-8.
  const std::string stem = "x\x1b]0;PWNED\a\x1b[2J\xff";
  MakeClip(temp / L"plain.avi", "96x64");
  const std::string clip = folder + stem + ".avi";
  // The clip is made under a plain name and then renamed by its raw bytes, so the odd name does
  // not have to pass through ffmpeg or a conversion of text.
  ASSERT_EQ(std::rename((folder + "plain.avi").c_str(), clip.c_str()), 0);
  // The bytes C2 9B are U+009B in UTF-8, a control that some terminals take as the start of a
  // sequence, like ESC [.
  const std::string missing = folder + stem + "\xc2\x9b" + "missing.avi";
  const t_Run run = RunWithDeadline({Cli(), "--preset", "express", clip, missing}, 120);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_code, 1) << run.err;  // the missing path
  for (const std::string* stream : {&run.out, &run.err}) {
    // Looks for any one of ESC, BEL and the byte 0xFF in either stream.
    EXPECT_EQ(stream->find_first_of("\x1b\x07\xff"), std::string::npos) << *stream;
    EXPECT_EQ(stream->find("\xc2\x9b"), std::string::npos) << *stream;      // the C1 control
    EXPECT_EQ(stream->find("\xef\xbf\xbd"), std::string::npos) << *stream;  // U+FFFD for the byte
  }
  const std::string result = folder + stem + "_express.mp4";
  ASSERT_TRUE(std::filesystem::exists(result)) << run.out;
  EXPECT_NE(run.out.find("[1/1] $'x\\e]0;PWNED\\a\\e[2J\\xFF_express.mp4': done in "), std::string::npos)
      << run.out;
  // The result's path stands on the line after the summary, indented by two blanks. The total is 1
  // because the missing path did not become a task.
  const std::string printed_result = LineAfter(run.out, "1 of 1 tasks done\n  ");
  EXPECT_EQ(printed_result.substr(0, 2), "$'") << run.out;
  EXPECT_EQ(AsBashReadsIt(printed_result), result) << printed_result;
  const std::string printed_missing = LineAfter(run.err, "kivra-encoder-cli: no such file or folder: ");
  EXPECT_EQ(AsBashReadsIt(printed_missing), missing) << run.err;
}

// A configuration whose preset names and hints hold escape sequences, in a
// folder whose name does too: listed and warned about without any of it
// reaching the output raw, the configuration's path readable back by bash.
TEST(Cli, TextsFromTheConfigurationAreShownEscaped) {
  if (!ke_test::HaveProgram("bash")) GTEST_SKIP() << "bash is needed";
  t_TempFolder temp;
  const std::string folder = mox::sys::ToSystemName(temp.Path()) + "bin\x1b[2J\xff/";
  // The folder is made with the raw system call because its name holds a byte that is not UTF-8.
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string copy = folder + "kivra-encoder-cli";
  std::filesystem::copy_file(Cli(), copy);
  const std::string config = folder + "Kivra Encoder.config.xml";
  ke_test::WriteFile(mox::sys::FromSystemName(config),
                     "<kivra_encoder><presets>"
                     "<preset name=\"a&#x1B;]0;PWNED&#x7;b\" on=\"1\" hint=\"&#x9B;2J hint\"><video cmd=\" --crf 1\"/>"
                     "</preset><preset name=\"c&#x1B;[2J\"/></presets></kivra_encoder>");
  const t_Run run = RunWithDeadline({copy, "--list-presets"}, 20);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  for (const std::string* stream : {&run.out, &run.err}) {
    EXPECT_EQ(stream->find_first_of("\x1b\x07\xff"), std::string::npos) << *stream;
    EXPECT_EQ(stream->find("\xc2\x9b"), std::string::npos) << *stream;
  }
  EXPECT_NE(run.out.find("* a\\e]0;PWNED\\ab  (suffix \"\")  \\u009B2J hint\n"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("\": preset 2 (\"c\\e[2J\") skipped: it has no video command"), std::string::npos)
      << run.err;
  const std::string printed = LineAfter(run.err, "kivra-encoder-cli: warning: configuration \"");
  // The path stands between double quotes inside the message. LineAfter took off the part up to
  // the opening quote; cutting at the closing one leaves just the word for bash.
  EXPECT_EQ(AsBashReadsIt(printed.substr(0, printed.find("\": preset"))), config) << run.err;
}

TEST(Cli, NothingToEncodeIsAFailure) {
  t_TempFolder temp;
  // The folder is not empty, yet its one file is no clip.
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
  // The folder gives two tasks, one bound to fail. The checks below show that the failure does not
  // stop the other task, and that the summary counts just what was done.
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
  // After "--" what follows is taken as a path and not as an option.
  const auto result = RunCommand({Cli(), "--preset", "express", "--", ToUtf8(temp / L"a.avi")});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_TRUE(mox::sys::PathExists(temp / L"a_express.mp4"));
}

// A script named on the command line is encoded through AviSynth; one
// with an error fails with AviSynth's words among makeAVIS's last lines.
TEST(Cli, EncodesAScriptNamedOnItsCommandLine) {
  const std::string avisynth = KE_AVISYNTH_LIB_DIR;
  if (access((avisynth + "/libavisynth.so").c_str(), R_OK) != 0)
    GTEST_SKIP() << "AviSynth+ is not built (no " << avisynth << "/libavisynth.so): scripts/setup builds it "
                 << "from avisynthplus-3.7.5.tar.gz, which it did not find";
  if (!HaveMediaTools()) GTEST_SKIP() << "ffmpeg and x264 are needed";
  // Lets the dynamic linker find the AviSynth library in programs started from here on. The value
  // replaces an earlier one and stays set for the rest of this test process.
  setenv("LD_LIBRARY_PATH", avisynth.c_str(), 1);
  t_TempFolder temp;
  // Trim(0, 9) keeps frames 0 to 9, ten in all, as many as MakeClip gives. The second script lacks
  // its closing bracket, which is a syntax error.
  ke_test::WriteFile(temp / L"bars.avs", "ColorBars(width=96, height=64, pixel_type=\"YV12\").Trim(0, 9)\n");
  ke_test::WriteFile(temp / L"broken.avs", "ColorBars(\n");
  const auto result =
      RunCommand({Cli(), "--preset", "express", "--", ToUtf8(temp / L"bars.avs"), ToUtf8(temp / L"broken.avs")});
  EXPECT_EQ(result.exit_code, 1) << result.output;
  EXPECT_NE(result.output.find("bars_express.mp4: done"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("makeAVIS's last lines:"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("Script error: syntax error"), std::string::npos) << result.output;
  EXPECT_TRUE(mox::sys::PathExists(temp / L"bars_express.mp4"));
  EXPECT_FALSE(mox::sys::PathExists(temp / L"broken_express.mp4"));
}

// The program's state letter in /proc ('T' when stopped), or 0.
char ProcessState(pid_t pid) {
  const std::string stat = ke_test::ReadFile(mox::sys::FromUtf8("/proc/" + std::to_string(pid) + "/stat"));
  // The line reads like "1234 (kivra-encoder-c) T 1 ...". The name in brackets may itself hold
  // blanks or brackets, so the last closing one is searched; the state letter stands two
  // characters after it.
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : 0;
}

// Starts the program with `arguments`, its output in `log`, and waits until
// `encoders` tasks have their encoder at work.
pid_t StartProgram(const std::vector<std::string>& arguments, const std::wstring& log, size_t encoders) {
  const std::string cli = Cli();
  const std::string log_path = ToUtf8(log);
  std::vector<char*> argv{const_cast<char*>(cli.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Standard error shares the open file of standard output, and with it the write position, so the
  // two do not overwrite each other in the log.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The log says each stage as a task enters it.
  const auto encoding = [&log] {
    const std::string text = ke_test::ReadFile(log);
    size_t count = 0;
    // Counts how often the stage was announced, one time for each task that reached it. A task
    // that has already finished still counts.
    for (size_t at = text.find("Encoding video"); at != std::string::npos; at = text.find("Encoding video", at + 1))
      ++count;
    return count;
  };
  bool started = false;
  // Looks up to 600 times, 50 ms apart, about 30 seconds in all. An overrun is recorded as a
  // failure, but the pid is still returned so that the caller can collect the process.
  for (int i = 0; i < 600 && !(started = encoding() >= encoders); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(started) << "the encoders never started";
  return pid;
}

// Starts the program on `clip` with `preset`, its output in `log`, and waits
// until the encoder works.
pid_t StartEncoding(const std::string& preset, const std::wstring& clip, const std::wstring& log) {
  return StartProgram({"--preset", preset, ToUtf8(clip)}, log, 1);
}

// Ctrl+Z: the program freezes its tool and stops itself, as the shell expects.
void SuspendAndWaitUntilStopped(pid_t pid) {
  kill(pid, SIGTSTP);
  bool stopped = false;
  // Waiting for the state matters to the callers: a SIGCONT sent before the program has stopped
  // itself would be spent, and the program would then stay stopped. The limit is 600 looks 20 ms
  // apart, about 12 seconds.
  for (int i = 0; i < 600 && !(stopped = ProcessState(pid) == 'T'); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(stopped) << "the program did not stop on SIGTSTP";
}

// Waits without a deadline and collects the process, so it can be called once for each pid. A
// program ended by a signal gives -1, which tells a crash or an unhandled signal from an orderly
// exit.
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
  for (const t_Case c : {t_Case{SIGTERM, false}, t_Case{SIGINT, false}, t_Case{SIGHUP, false}, t_Case{SIGTERM, true},
                         t_Case{SIGINT, true}}) {
    SCOPED_TRACE(std::string(strsignal(c.signal_number)) + (c.paused ? ", paused" : ", running"));
    t_TempFolder temp;
    // Larger than the clips of the other tests, since the encode has to be still running when the
    // signal arrives; a finished one would exit with 0.
    MakeClip(temp / L"a.avi", "512x384");
    const pid_t pid = StartEncoding("preview", temp / L"a.avi", temp / L"log");
    if (c.paused) SuspendAndWaitUntilStopped(pid);
    kill(pid, c.signal_number);
    // A shell's kill of a stopped job continues it, so that it sees the signal.
    if (c.paused) kill(pid, SIGCONT);
    // 130 is 128 + 2, the shell's code for a program ended by SIGINT. It is expected for SIGTERM
    // and SIGHUP too, and as an exit code, so the program has to catch the signal and clean up
    // first.
    EXPECT_EQ(ExitCodeOf(pid), 130) << ke_test::ReadFile(temp / L"log");
    EXPECT_FALSE(mox::sys::PathExists(temp / L"TEMP Kivra Encoder"));
    EXPECT_FALSE(mox::sys::PathExists(temp / L"a_preview.mp4"));
    EXPECT_NE(ke_test::ReadFile(temp / L"log").find("interrupted"), std::string::npos);
  }
}

// The processes whose program lies under `folder` (the tools in workspaces).
std::vector<pid_t> ProcessesUnder(const std::wstring& folder) {
  std::vector<pid_t> found;
  const std::string prefix = ToUtf8(folder);
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Only the folders of processes have names made of digits alone; the other entries of /proc
    // are passed over.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code error;
    // With the error code, a process that has just ended or belongs to somebody else is skipped
    // instead of throwing.
    const std::string exe = std::filesystem::read_symlink(entry.path() / "exe", error).string();
    // Compares just the start of the path. Linux adds " (deleted)" to the link of a removed
    // program, so a tool that outlived its workspace is still found.
    if (!error && exe.compare(0, prefix.size(), prefix) == 0) found.push_back(std::stoi(name));
  }
  return found;
}

TEST(Cli, AStopRequestWithSeveralJobsEndsEveryToolAndRemovesEveryWorkspace) {
  if (!HaveMediaTools()) GTEST_SKIP() << "ffmpeg and x264 are needed";
  t_TempFolder temp;
  MakeClip(temp / L"a.avi", "512x384");
  MakeClip(temp / L"b.avi", "512x384");
  // Waits for two encoders, so both jobs have a tool and a workspace when the signal is sent. The
  // log lies in the folder being encoded, but is no clip.
  const pid_t pid = StartProgram({"--jobs", "2", "--preset", "preview", ToUtf8(temp.Path())}, temp / L"log", 2);
  // Makes the later check for this folder's absence mean something: it did exist while the second
  // job was running.
  EXPECT_TRUE(mox::sys::PathExists(temp / L"TEMP Kivra Encoder 2"));
  kill(pid, SIGTERM);
  EXPECT_EQ(ExitCodeOf(pid), 130) << ke_test::ReadFile(temp / L"log");
  EXPECT_FALSE(mox::sys::PathExists(temp / L"TEMP Kivra Encoder"));
  EXPECT_FALSE(mox::sys::PathExists(temp / L"TEMP Kivra Encoder 2"));
  // ExitCodeOf has returned by now, so a tool found here would have outlived the program.
  EXPECT_TRUE(ProcessesUnder(temp.Path()).empty());
  EXPECT_FALSE(mox::sys::PathExists(temp / L"a_preview.mp4"));
  EXPECT_FALSE(mox::sys::PathExists(temp / L"b_preview.mp4"));
}

TEST(Cli, APausedEncodeGoesOnWhenContinued) {
  if (!HaveMediaTools()) GTEST_SKIP() << "ffmpeg and x264 are needed";
  t_TempFolder temp;
  MakeClip(temp / L"a.avi", "512x384");
  const pid_t pid = StartEncoding("preview", temp / L"a.avi", temp / L"log");
  SuspendAndWaitUntilStopped(pid);
  kill(pid, SIGCONT);
  // Exit code 0 and the finished file show that the frozen tool was woken along with the program;
  // otherwise the encode could not have ended.
  EXPECT_EQ(ExitCodeOf(pid), 0) << ke_test::ReadFile(temp / L"log");
  const std::string log = ke_test::ReadFile(temp / L"log");
  EXPECT_NE(log.find("paused"), std::string::npos) << log;
  EXPECT_NE(log.find("a_preview.mp4: done in "), std::string::npos) << log;
  EXPECT_TRUE(mox::sys::PathExists(temp / L"a_preview.mp4"));
  EXPECT_FALSE(mox::sys::PathExists(temp / L"TEMP Kivra Encoder"));
}

// The sound of a clip in each PCM form the tools take, HuffYUV video beside
// it: the result carries it as AAC with the clip's channels and length.
TEST(Cli, PcmSoundOfEachFormBecomesAnAacTrack) {
  if (!HaveMediaTools()) GTEST_SKIP() << "ffmpeg and x264 are needed";
  struct t_Case {
    const char* codec;
    int channels;
    int rate;
  } cases[] = {
      {"pcm_s24le", 1, 48000},  // 24-bit, as many capture cards record it
      {"pcm_s24le", 2, 44100},
      {"pcm_s24le", 6, 96000},
      {"pcm_s16le", 2, 48000},
  };
  for (const t_Case& c : cases) {
    SCOPED_TRACE(std::string(c.codec) + ", " + std::to_string(c.channels) + " channels, " + std::to_string(c.rate));
    t_TempFolder temp;
    const std::string clip = ToUtf8(temp / L"clip.avi");
    // The tone is generated at the rate under test and then spread over the wanted number of
    // channels. At 48000 samples a second, 0.4 seconds are 19200 samples in each channel.
    const auto made = RunCommand({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                  "testsrc=size=96x64:rate=25:duration=0.4", "-f", "lavfi", "-i",
                                  "sine=frequency=440:duration=0.4:sample_rate=" + std::to_string(c.rate), "-ac",
                                  std::to_string(c.channels), "-c:v", "huffyuv", "-c:a", c.codec, "file:" + clip});
    ASSERT_EQ(made.exit_code, 0) << made.output;
    const t_Run run = RunWithDeadline({Cli(), "--preset", "express", clip}, 120);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err.find("sound left out"), std::string::npos) << run.err;
    const std::string result = ToUtf8(temp / L"clip_express.mp4");
    // Prints the bare values, one on each line: codec, channels, duration. The first case should
    // give "aac", "1" and about "0.4".
    const auto probe = RunCommand({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                                   "stream=codec_name,channels,duration", "-of", "default=nw=1:nk=1",
                                   "file:" + result});
    const std::string expected = "aac\n" + std::to_string(c.channels) + "\n";
    ASSERT_EQ(probe.output.substr(0, expected.size()), expected) << probe.output;
    // AAC is coded in frames of 1024 samples, about 23 ms at 44100 a second, so the length may be
    // off by a part of a frame. The 0.03 leaves room for one whole frame at each rate in the
    // table.
    EXPECT_NEAR(std::stod(probe.output.substr(expected.size())), 0.4, 0.03) << probe.output;
    // Not silence: the tone's peak (a eighth of full scale) survives.
    const auto level = RunCommand({"ffmpeg", "-v", "info", "-nostats", "-i", "file:" + result, "-map", "0:a",
                                   "-af", "volumedetect", "-f", "null", "-"});
    const size_t peak = level.output.find("max_volume: ");
    ASSERT_NE(peak, std::string::npos) << level.output;
    // 12 is the length of "max_volume: ", so the number starts right there. An eighth of full
    // scale is about -18 dB; the limit of -30 leaves 12 dB for losses in mixing and coding.
    EXPECT_GT(std::stod(level.output.substr(peak + 12)), -30.0) << level.output;
  }
}

}  // namespace
