#include "cli/console.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "sys/text.h"

namespace cli {
namespace {

std::atomic<bool>* g_stop_requested = nullptr;
const mox::process::t_WakeSource* g_wake = nullptr;

BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      if (g_stop_requested) g_stop_requested->store(true);
      if (g_wake) g_wake->Notify();
      return TRUE;
    default:
      return FALSE;
  }
}

void Write(DWORD which, std::wstring_view text) {
  HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  DWORD written = 0;
  if (GetConsoleMode(handle, &mode)) {
    WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  } else {
    const std::string bytes = mox::sys::ToUtf8(text);
    WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }
}

}  // namespace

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
  g_stop_requested = &requested;
  g_wake = &wake;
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

int wmain(int argc, wchar_t** argv) {
  std::vector<std::wstring> args(argv, argv + argc);
  return RunCli(argc, args.data());
}
