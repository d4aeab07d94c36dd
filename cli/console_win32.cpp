// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/console.h"

#include <windows.h>

#include <cstdio>

#include "cli/console_lines_win32.h"
#include "sys/text.h"

namespace cli {
namespace {

std::atomic<bool>* g_stop_requested = nullptr;
const mox::process::t_WakeSource* g_wake = nullptr;

void RequestStop() {
  if (g_stop_requested) g_stop_requested->store(true);
  if (g_wake) g_wake->Notify();
}

// Escape sequences on the console of standard output: turned on where the
// console has them (Windows 10 and later), and the console's mode given back
// as it was when the program ends, for the shell that started it.
class t_ConsoleEscapes {
 public:
  t_ConsoleEscapes() {
    handle_ = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!GetConsoleMode(handle_, &mode_)) return;
    console_ = true;
    understood_ = (mode_ & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    if (!understood_ && SetConsoleMode(handle_, mode_ | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
      // Some consoles accept any mode and ignore what they lack: the mode read back decides.
      DWORD now = 0;
      understood_ = changed_ = GetConsoleMode(handle_, &now) && (now & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    }
  }
  ~t_ConsoleEscapes() {
    if (changed_) SetConsoleMode(handle_, mode_);
  }
  t_ConsoleEscapes(const t_ConsoleEscapes&) = delete;
  t_ConsoleEscapes& operator=(const t_ConsoleEscapes&) = delete;

  bool Understood(HANDLE handle) const { return !console_ || handle != handle_ || understood_; }

 private:
  HANDLE handle_ = nullptr;
  DWORD mode_ = 0;
  bool console_ = false;
  bool understood_ = false;
  bool changed_ = false;
};

const t_ConsoleEscapes& ConsoleEscapes() {
  static const t_ConsoleEscapes escapes;
  return escapes;
}

void Write(DWORD which, std::wstring_view text) {
  HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  DWORD written = 0;
  if (GetConsoleMode(handle, &mode)) {
    if (!ConsoleEscapes().Understood(handle) && text.find(L'\x1b') != std::wstring_view::npos) {
      const std::wstring plain = ClearLinesWithBlanks(text, TerminalWidth());
      WriteConsoleW(handle, plain.data(), static_cast<DWORD>(plain.size()), &written, nullptr);
      return;
    }
    WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  } else {
    const std::string bytes = mox::sys::ToUtf8(text);
    WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }
}

}  // namespace

BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      RequestStop();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      if (g_stop_requested == nullptr) return FALSE;  // nothing runs yet: the default ends the process
      RequestStop();
      // Returning would let the system end the process now, with the tool
      // still running and its workspace left behind. The main loop ends the
      // process once it has cleaned up; the system stops waiting when its
      // time for the handler is up.
      Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

bool IsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

void Print(std::wstring_view text) { Write(STD_OUTPUT_HANDLE, text); }
void PrintError(std::wstring_view text) { Write(STD_ERROR_HANDLE, text); }

void PrintBytes(std::string_view bytes) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void InstallStopHandler(std::atomic<bool>& requested, const mox::process::t_WakeSource& wake) {
  ConsoleEscapes();  // the mode is read before anything is written
  g_wake = &wake;
  g_stop_requested = &requested;
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void InstallTerminalHandlers(t_TerminalRequests&, const mox::process::t_WakeSource&) {}

size_t TerminalWidth() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 0;
  return static_cast<size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

void SuspendSelf() {}

}  // namespace cli
