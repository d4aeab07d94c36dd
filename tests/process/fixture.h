// SPDX-License-Identifier: GPL-2.0-or-later
// Shared pieces of the runner's tests: the test tool, its command lines, and
// waiting for something to happen without timing it.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>

#include "process/child_process.h"
#include "process/command_line.h"
#include "sys/module.h"
#include "tests/support/temp_folder.h"

namespace ke_test {

inline std::wstring ToolPath() { return mox::sys::ProgramFolder() + KE_TEST_TOOL_FILE; }

// " arg1 arg2 ...", each quoted: the first token (the program's name) is empty.
inline std::wstring ToolCommandLine(std::initializer_list<std::wstring> arguments) {
  std::wstring line;
  for (const std::wstring& argument : arguments) line += L' ' + mox::process::QuoteArgument(argument);
  return line;
}

inline void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Waits (generously: the machines are shared and the tools run at idle
// priority) until `done` holds; returns whether it did.
inline bool WaitUntil(const std::function<bool()>& done, int timeout_ms = 30000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    SleepMs(10);
  }
  return true;
}

// Waits for the tool to end (with Poll, as the stages do) and collects it.
inline uint32_t WaitAndCollect(mox::process::t_ChildProcess& child) {
  EXPECT_TRUE(WaitUntil([&] { return child.Poll() != mox::process::t_WaitResult::Running; }));
  return child.Collect();
}

// The number the tool's --spin writes, 0 before it wrote one.
inline uint64_t ReadCounter(const std::wstring& path) {
  const std::string text = ReadFile(path);
  return text.empty() ? 0 : std::stoull(text);
}

inline uint32_t ReadPid(const std::wstring& path) {
  const std::string text = ReadFile(path);
  return text.empty() ? 0 : static_cast<uint32_t>(std::stoul(text));
}

// A runner with a test folder, ending any tool a failed test left behind.
class RunnerTest : public ::testing::Test {
 protected:
  void ExpectNoChild() {
    EXPECT_FALSE(child.Exists());
    EXPECT_EQ(child.ProcessId(), 0u);
    EXPECT_EQ(child.Available(), 0u);
    EXPECT_EQ(child.Poll(), mox::process::t_WaitResult::Failed);
  }
  // Waits for the tool's --pid file.
  uint32_t WaitForPid(const std::wstring& name) {
    EXPECT_TRUE(WaitUntil([&] { return ReadPid(folder / name) != 0; }));
    return ReadPid(folder / name);
  }

  t_TempFolder folder;
  mox::process::t_ChildProcess child;
};

}  // namespace ke_test
