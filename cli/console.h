// What the headless front-end needs of the terminal and the process.
#pragma once
#include <atomic>
#include <string>
#include <string_view>

namespace cli {

// Whether standard output is a terminal (a live display is drawn there).
bool IsTerminal();

// Writes text to standard output or standard error, in the terminal's
// encoding (UTF-8 on POSIX; the console's own wide output on Windows).
void Print(std::wstring_view text);
void PrintError(std::wstring_view text);

// From now on Ctrl+C and a termination request set `requested` instead of
// ending the process, so that the front-end can stop the running tool and
// remove its workspace first.
void InstallStopHandler(std::atomic<bool>& requested);

// Sleeps for the scheduler's period.
void SleepMilliseconds(unsigned milliseconds);

}  // namespace cli

// The front-end proper, shared by both platforms' entry points.
int RunCli(int argc, const std::wstring* argv);
