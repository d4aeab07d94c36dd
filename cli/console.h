// SPDX-License-Identifier: GPL-2.0-or-later
// What the headless front-end needs of the terminal and the process.
#pragma once
#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

#include "process/wake_source.h"

namespace cli {

// Whether standard output is a terminal (a live display is drawn there).
bool IsTerminal();

// Writes text to standard output or standard error, in the terminal's
// encoding (UTF-8 on POSIX; the console's own wide output on Windows).
void Print(std::wstring_view text);
void PrintError(std::wstring_view text);
// Writes bytes to standard output as they are (names for another program).
void PrintBytes(std::string_view bytes);

// From now on Ctrl+C and a termination request set `requested` and notify
// `wake` instead of ending the process, so that the front-end wakes at once,
// stops the running tool and removes its workspace.
void InstallStopHandler(std::atomic<bool>& requested, const mox::process::t_WakeSource& wake);

// What the terminal asks of the program besides stopping.
struct t_TerminalRequests {
  std::atomic<bool> suspend{false};  // the suspend key (Ctrl+Z on POSIX)
  std::atomic<bool> resized{false};  // the window changed its size
};

// From now on the suspend key and a change of the terminal's size set their
// flags and notify `wake`, instead of stopping the program at once (so that
// it can freeze its tool first). Nothing on Windows, where neither exists as
// a signal: the width is asked at each redraw there.
void InstallTerminalHandlers(t_TerminalRequests& requests, const mox::process::t_WakeSource& wake);

// The terminal's width in columns on standard output; 0 when unknown.
size_t TerminalWidth();

// Stops the program as the suspend key would, and returns once it is
// continued (POSIX: SIGSTOP to itself; then the shell has its prompt back).
void SuspendSelf();

}  // namespace cli

// The front-end proper, shared by both platforms' entry points.
int RunCli(int argc, const std::wstring* argv);
