// SPDX-License-Identifier: GPL-2.0-or-later
// Freezing and thawing a running tool, and reading its progress tick by tick
// the way the video stage does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process/child_process.h"
#include "tests/process/fixture.h"
#include "tests/process/probe.h"

namespace ke_test {
namespace {

using mox::process::t_WaitResult;

// One tick of the progress reader: exactly what the pipe holds now.
struct t_Tick {
  size_t available = 0;
  size_t read = 0;
  bool found = false;
  int32_t percentage = 0;
  std::wstring line;
};

t_Tick ReadTick(mox::process::t_ChildProcess& child) {
  t_Tick tick;
  tick.available = child.Available();
  if (tick.available == 0) return tick;
  std::vector<char> buffer(tick.available + 1, '\0');
  tick.read = child.Read(buffer.data(), tick.available);
  tick.found = mox::process::ParseProgress(buffer.data(), tick.read, tick.percentage, tick.line);
  return tick;
}

TEST_F(RunnerTest, ReadsProgressOverSeveralTicks) {
  constexpr unsigned kLines = 40;
  ASSERT_EQ(child.Launch(ToolPath(), ToolCommandLine({L"--status", L"40", L"50"}), true, false).Code(), 0u);
  std::vector<t_Tick> found;
  while (child.Poll() == t_WaitResult::Running) {
    SleepMs(200);
    t_Tick tick = ReadTick(child);
    EXPECT_EQ(tick.read, tick.available) << "a read must take exactly what was available";
    if (tick.found) found.push_back(tick);
  }
  EXPECT_EQ(child.Collect(), 0u);
  ASSERT_GE(found.size(), 2u) << "progress should arrive while the tool runs";
  int32_t previous = -1;
  for (const t_Tick& tick : found) {
    // The line is the newest whole status line, whichever stream carried it,
    // and its percentage is that line's done/total, truncated.
    unsigned done = 0, total = 0;
    ASSERT_EQ(swscanf(tick.line.c_str(), L"[%*f%%] %u/%u frames", &done, &total), 2) << tick.line;
    EXPECT_EQ(total, kLines);
    EXPECT_EQ(tick.percentage, static_cast<int32_t>(done * 1000 / kLines / 10)) << tick.line;
    EXPECT_GT(tick.percentage, previous);
    previous = tick.percentage;
  }
}

TEST_F(RunnerTest, SuspendedToolMakesNoProgressAndContinues) {
  // The tool prints status lines, its own child counts into a file; on POSIX
  // the child, in the tool's group, stops too.
  const std::wstring grandchild = folder / L"g.cnt";
  ASSERT_EQ(child.Launch(ToolPath(),
                           ToolCommandLine({L"--child", L"--spin", grandchild, L"--end",
                                            L"--status", L"100000", L"10"}),
                           true, false).Code(), 0u);
  ASSERT_TRUE(WaitUntil([&] { return ReadCounter(grandchild) > 0 && child.Available() > 0; }));
  // Let the stop settle, then measure over a second.
  child.Suspend(true);
  SleepMs(300);
  const size_t pipe_before = child.Available();
  const uint64_t grandchild_before = ReadCounter(grandchild);
  SleepMs(1000);
  EXPECT_EQ(child.Available(), pipe_before) << "the suspended tool kept writing";
#ifndef _WIN32
  EXPECT_EQ(ReadCounter(grandchild), grandchild_before) << "the tool's child kept counting";
#endif
  EXPECT_EQ(child.Poll(), t_WaitResult::Running);  // a suspended tool still runs

  child.Suspend(false);
  EXPECT_TRUE(WaitUntil([&] { return child.Available() > pipe_before; }));
  EXPECT_TRUE(WaitUntil([&] { return ReadCounter(grandchild) > grandchild_before; }));
  // What it wrote before it was frozen is still there to read.
  EXPECT_GT(ReadTick(child).read, pipe_before);
}

TEST_F(RunnerTest, ManyPausesLeaveTheToolRunning) {
  const std::wstring counter = folder / L"t.cnt";
  ASSERT_EQ(child.Launch(ToolPath(), ToolCommandLine({L"--spin", counter}), true, false).Code(), 0u);
  ASSERT_TRUE(WaitUntil([&] { return ReadCounter(counter) > 0; }));
  for (int i = 0; i < 100; ++i) {
    child.Suspend(true);
    child.Suspend(false);
  }
  // Balanced suspend counts: the tool counts on. One more pause still freezes it.
  const uint64_t after_cycles = ReadCounter(counter);
  EXPECT_TRUE(WaitUntil([&] { return ReadCounter(counter) > after_cycles; }));
  child.Suspend(true);
  SleepMs(300);
  const uint64_t frozen = ReadCounter(counter);
  SleepMs(1000);
  EXPECT_EQ(ReadCounter(counter), frozen);
  child.Suspend(false);
  EXPECT_TRUE(WaitUntil([&] { return ReadCounter(counter) > frozen; }));
  child.Terminate();
  child.Collect();
}

}  // namespace
}  // namespace ke_test
