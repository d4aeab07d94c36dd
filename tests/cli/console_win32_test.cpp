// SPDX-License-Identifier: GPL-2.0-or-later
// The console program's answers to the console: the control events (a close,
// log-off or shutdown must not let the process end before the main loop has
// cleaned up) and the live line on a console without escape sequences.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "cli/console.h"
#include "cli/console_lines_win32.h"
#include "process/wake_source.h"

namespace {

struct t_HandlerCall {
  DWORD event;
  std::atomic<bool> returned{false};
  BOOL result = FALSE;
};

DWORD WINAPI CallHandler(void* parameter) {
  auto* call = static_cast<t_HandlerCall*>(parameter);
  call->result = cli::OnConsoleControl(call->event);
  call->returned = true;
  return 0;
}

TEST(ConsoleControl, EveryStopEventWakesTheLoopAndTheEndingOnesWaitForItsCleanUp) {
  const struct {
    DWORD event;
    bool waits;  // the process ends when the handler returns
  } cases[] = {{CTRL_C_EVENT, false},
               {CTRL_BREAK_EVENT, false},
               {CTRL_CLOSE_EVENT, true},
               {CTRL_LOGOFF_EVENT, true},
               {CTRL_SHUTDOWN_EVENT, true}};
  for (const auto& c : cases) {
    // Kept for the process's life: a handler that waits is never joined.
    auto* requested = new std::atomic<bool>(false);
    auto* wake = new mox::process::t_WakeSource();
    auto* call = new t_HandlerCall{c.event};
    cli::InstallStopHandler(*requested, *wake);
    const HANDLE thread = CreateThread(nullptr, 0, CallHandler, call, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // The main loop is woken and told to stop...
    EXPECT_TRUE(wake->Wait(std::chrono::seconds(5))) << c.event;
    EXPECT_TRUE(requested->load()) << c.event;
    if (c.waits) {
      // ...and for the ending events the handler is still there while it cleans up.
      EXPECT_EQ(WaitForSingleObject(thread, 300), static_cast<DWORD>(WAIT_TIMEOUT)) << c.event;
      EXPECT_FALSE(call->returned.load()) << c.event;
    } else {
      EXPECT_EQ(WaitForSingleObject(thread, 5000), static_cast<DWORD>(WAIT_OBJECT_0)) << c.event;
      EXPECT_TRUE(call->returned.load()) << c.event;
      EXPECT_EQ(call->result, TRUE) << c.event;  // handled: the process goes on
    }
    CloseHandle(thread);
  }
}

TEST(ConsoleLines, TheEraseEscapeBecomesBlanksOverTheLine) {
  const struct {
    std::wstring text;
    size_t columns;
    std::wstring expected;
  } cases[] = {
      {L"\r\x1b[K[1/2] clip 40%", 10, L"\r\r         \r[1/2] clip 40%"},
      {L"ab\x1b[Kcd", 5, L"ab\r    \rabcd"},  // what the line held before the escape is written again
      {L"done\n\x1b[Kx", 4, L"done\n\r   \rx"},
      {L"\x1b[K", 0, L"\r" + std::wstring(79, L' ') + L"\r"},  // unknown width: 80
      {L"plain line\n", 10, L"plain line\n"},
      {L"\x1b[1mnot an erase", 10, L"\x1b[1mnot an erase"},
  };
  for (const auto& c : cases) EXPECT_EQ(cli::ClearLinesWithBlanks(c.text, c.columns), c.expected) << c.text.size();
}

}  // namespace
