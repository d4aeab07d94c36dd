// SPDX-License-Identifier: GPL-2.0-or-later
#include <windows.h>

#include "sys/handle_win32.h"
#include "tests/process/probe.h"

namespace ke_test {

bool ProcessAlive(uint32_t pid) {
  const mox::sys::t_Handle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
  // An ended process can still be opened while a handle to it remains, so the zero wait decides:
  // it times out only while the process runs.
  return process && WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT;
}

bool RunsAtIdlePriority(uint32_t pid) {
  const mox::sys::t_Handle process(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid));
  return process && GetPriorityClass(process.Get()) == IDLE_PRIORITY_CLASS;
}

bool RunningUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  // Wine's ntdll exports this function, Windows' own does not.
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

void KillProcessOnly(uint32_t pid) {
  const mox::sys::t_Handle process(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
  // The call itself ends no child processes; 9 becomes the exit code.
  if (process) TerminateProcess(process.Get(), 9);
}

}  // namespace ke_test
