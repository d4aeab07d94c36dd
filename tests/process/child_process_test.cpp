// SPDX-License-Identifier: GPL-2.0-or-later
// The runner: launching, polling, collecting, terminating, and no tool left
// behind whichever way it ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process/child_process.h"
#include "sys/paths.h"
#include "sys/text.h"
#include "tests/process/fixture.h"
#include "tests/process/probe.h"

namespace ke_test {
namespace {

using mox::process::t_ChildProcess;
using mox::process::t_WaitResult;

TEST_F(RunnerTest, CollectsTheExitCode) {
  struct t_Case {
    const wchar_t* code;
    uint32_t expected;
  };
  const t_Case cases[] = {
      {L"0", 0},
      {L"1", 1},
      {L"7", 7},
#ifdef _WIN32
      {L"-1", 4294967295u},
#else
      {L"-1", 255},  // POSIX keeps the low byte
#endif
  };
  for (const t_Case& c : cases) {
    ASSERT_EQ(child.Launch(ToolPath(), ToolCommandLine({L"--exit", c.code}), true, false).Code(), 0u);
    EXPECT_TRUE(child.Exists());
    EXPECT_NE(child.ProcessId(), 0u);
    EXPECT_EQ(WaitAndCollect(child), c.expected) << "exit " << c.code;
    ExpectNoChild();
  }
}

TEST_F(RunnerTest, ToolRunsUntilTerminated) {
  ASSERT_EQ(child.Launch(ToolPath(), ToolCommandLine({L"--pid", folder / L"t.pid", L"--spin",
                                                        folder / L"t.cnt"}),
                           true, false).Code(), 0u);
  const uint32_t pid = WaitForPid(L"t.pid");
  EXPECT_EQ(pid, child.ProcessId());
  ASSERT_TRUE(WaitUntil([&] { return ReadCounter(folder / L"t.cnt") > 0; }));
  EXPECT_EQ(child.Poll(), t_WaitResult::Running);
  if (!RunningUnderWine()) {
    EXPECT_TRUE(RunsAtIdlePriority(pid));
  }
  // A second tool while one runs is refused.
  EXPECT_NE(child.Launch(ToolPath(), ToolCommandLine({L"--exit", L"0"}), true, false).Code(), 0u);
  EXPECT_EQ(child.ProcessId(), pid);

  child.Terminate();
  EXPECT_TRUE(WaitUntil([&] { return child.Poll() == t_WaitResult::Signalled; }));
#ifdef _WIN32
  EXPECT_EQ(child.Collect(), 0u);  // TerminateProcess with exit code 0
#else
  EXPECT_EQ(child.Collect(), 128u + 9u);  // SIGKILL
#endif
  ExpectNoChild();
  EXPECT_FALSE(ProcessAlive(pid));
}

TEST_F(RunnerTest, MissingToolIsFileNotFound) {
  EXPECT_EQ(child.Launch(folder / L"no such tool.exe", ToolCommandLine({L"--exit", L"0"}),
                         true, false).Code(), 2u);
  EXPECT_EQ(mox::sys::LastSystemError().Code(), 2u);
  ExpectNoChild();
}

TEST_F(RunnerTest, ToolWritesFilesAndGetsItsArgumentsExactly) {
  // Paths the stages quote: a file name with blanks (and on POSIX a double
  // quote and backslashes) must reach the tool unchanged.
#ifdef _WIN32
  const std::wstring target = folder / L"out put [1].txt";
#else
  const std::wstring target = folder / L"out \"put\" \\1\\.txt";
#endif
  const std::wstring line = L" --write " + mox::process::QuotePath(target) + L" hello";
  ASSERT_EQ(child.Launch(ToolPath(), line, false, false).Code(), 0u);
  EXPECT_EQ(WaitAndCollect(child), 0u);
  EXPECT_EQ(ReadFile(target), "hello");

  // Raw command lines as stages and presets write them: the tool's runtime
  // (the C runtime on Windows, the runner's splitting on POSIX) gives the
  // arguments that SplitCommandLine predicts.
  const std::wstring record = folder / L"args";
  const std::wstring raw_lines[] = {
      L" --crf 18 --preset fast  --output \"v.mp4\"",
      L" a\\\\b \"x y\" a\\\"b \"C:\\dir\\\\\" \"\" tail\\",
      L"\t\"quoted\"word mid\"dle part\"end \\\\\\\"three",
      L" \"caf\u00e9 \u0436\"",
  };
  for (const std::wstring& raw : raw_lines) {
    const std::wstring command_line = L" --args " + mox::process::QuotePath(record) + raw;
    ASSERT_EQ(child.Launch(ToolPath(), command_line, false, false).Code(), 0u);
    EXPECT_EQ(WaitAndCollect(child), 0u);
    std::vector<std::wstring> expected = mox::process::SplitCommandLine(raw);
    expected.erase(expected.begin());
    std::vector<std::wstring> received;
    const std::string bytes = ReadFile(record);
    for (size_t start = 0, end; (end = bytes.find('\0', start)) != std::string::npos;
         start = end + 1) {
      received.push_back(mox::sys::FromUtf8(bytes.substr(start, end - start)));
    }
    EXPECT_EQ(received, expected) << "command line: [" << raw << "]";
  }
}

TEST_F(RunnerTest, ConsoleToolHasNoPipe) {
  // A console tool writes to the program's own output; nothing is captured.
  ASSERT_EQ(child.Launch(ToolPath(), ToolCommandLine({L"--status", L"3", L"20", L"--exit", L"3"}),
                           true, true).Code(), 0u);
  EXPECT_TRUE(WaitUntil([&] { return child.Poll() != t_WaitResult::Running; }));
  EXPECT_EQ(child.Available(), 0u);
  char buffer[8];
  EXPECT_EQ(child.Read(buffer, sizeof buffer), 0u);
  EXPECT_EQ(child.Collect(), 3u);
  ExpectNoChild();
}

TEST_F(RunnerTest, OutputWithoutCaptureIsNotRead) {
  ASSERT_EQ(child.Launch(ToolPath(), ToolCommandLine({L"--status", L"3", L"1"}), false, false).Code(), 0u);
  EXPECT_TRUE(WaitUntil([&] { return child.Poll() != t_WaitResult::Running; }));
  EXPECT_EQ(child.Available(), 0u);
  EXPECT_EQ(child.Collect(), 0u);
}

TEST_F(RunnerTest, TerminatesASuspendedTool) {
  ASSERT_EQ(child.Launch(ToolPath(), ToolCommandLine({L"--pid", folder / L"t.pid", L"--spin",
                                                        folder / L"t.cnt"}),
                           true, false).Code(), 0u);
  const uint32_t pid = WaitForPid(L"t.pid");
  child.Suspend(true);
  child.Terminate();
  child.Collect();
  ExpectNoChild();
  EXPECT_FALSE(ProcessAlive(pid));
}

// The tool's own child, even one that would outlive the tool: gone after
// termination, and after the tool ended by itself leaving it behind.
TEST_F(RunnerTest, LeavesNoChildOfTheToolBehind) {
  for (const bool terminate : {true, false}) {
    const std::wstring grandchild_pid = terminate ? L"g1.pid" : L"g2.pid";
    ASSERT_EQ(child.Launch(
        ToolPath(),
        ToolCommandLine({L"--orphan", L"--pid", folder / grandchild_pid, L"--spin",
                         folder / L"g.cnt", L"--end", terminate ? L"--spin" : L"--sleep",
                         terminate ? folder / L"t.cnt" : L"1"}),
        true, false).Code(), 0u);
    const uint32_t grandchild = WaitForPid(grandchild_pid);
    ASSERT_NE(grandchild, 0u);
    EXPECT_TRUE(ProcessAlive(grandchild));
    if (terminate) {
      child.Terminate();
      child.Collect();
    } else {
      EXPECT_EQ(WaitAndCollect(child), 0u);
    }
    EXPECT_TRUE(WaitUntil([&] { return !ProcessAlive(grandchild); }))
        << (terminate ? "terminated" : "ended") << " tool left its child running";
  }
}

TEST_F(RunnerTest, ToolDiesWithTheProgram) {
  // The test tool plays the program: it launches a spinning tool through the
  // runner, then is killed without any chance to clean up.
  ASSERT_EQ(child.Launch(ToolPath(),
                           ToolCommandLine({L"--launch", L"--pid", folder / L"inner.pid", L"--spin",
                                            folder / L"inner.cnt", L"--end", L"--spin",
                                            folder / L"outer.cnt"}),
                           true, false).Code(), 0u);
  const uint32_t inner = WaitForPid(L"inner.pid");
  ASSERT_TRUE(WaitUntil([&] { return ReadCounter(folder / L"outer.cnt") > 0; }));
  EXPECT_TRUE(ProcessAlive(inner));
  KillProcessOnly(child.ProcessId());
  EXPECT_TRUE(WaitUntil([&] { return !ProcessAlive(inner); }))
      << "the tool outlived the program that started it";
  WaitAndCollect(child);
}

TEST_F(RunnerTest, DestructionAndMoveKeepOneOwner) {
  uint32_t pid = 0;
  {
    t_ChildProcess first;
    ASSERT_EQ(first.Launch(ToolPath(), ToolCommandLine({L"--pid", folder / L"t.pid", L"--spin",
                                                          folder / L"t.cnt"}),
                             true, false).Code(), 0u);
    pid = WaitForPid(L"t.pid");
    t_ChildProcess second(std::move(first));
    EXPECT_FALSE(first.Exists());
    EXPECT_EQ(second.ProcessId(), pid);
    child = std::move(second);
    EXPECT_EQ(child.ProcessId(), pid);
  }
  EXPECT_TRUE(ProcessAlive(pid));  // the moves handed it on
  child = t_ChildProcess();        // replacing the owner ends the tool
  ExpectNoChild();
  EXPECT_FALSE(ProcessAlive(pid));
}

}  // namespace
}  // namespace ke_test
