// SPDX-License-Identifier: GPL-2.0-or-later
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "process/command_line.h"
#include "sys/handle_win32.h"
#include "tests/process/tool/tool_os.h"

namespace ke_test_tool {

// Backs the test tool with Windows calls: wmain hands ToolMain the arguments after the program's
// name, and StartOwnChild runs the same executable again.
uint32_t OwnProcessId() { return GetCurrentProcessId(); }

std::FILE* OpenFile(const std::wstring& path, const wchar_t* mode) {
  return _wfopen(path.c_str(), mode);
}

bool StartOwnChild(const std::vector<std::wstring>& arguments, bool /*dies_with_parent*/) {
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  // A result of MAX_PATH means the path was cut short, so it counts as a failure like 0.
  if (length == 0 || length >= MAX_PATH) return false;
  std::wstring command_line;
  for (const std::wstring& argument : arguments) {
    // The leading space leaves the program's name empty in the child's argv, so wmain's skip of
    // argv[0] drops no real argument.
    command_line += L' ' + mox::process::QuoteArgument(argument);
  }
  // CreateProcessW may write into its command line, so it gets a writable, zero-ended copy.
  std::vector<wchar_t> buffer(command_line.begin(), command_line.end());
  buffer.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION created{};
  if (!CreateProcessW(self, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &created)) {
    return false;
  }
  const mox::sys::t_Handle thread(created.hThread), process(created.hProcess);
  return true;
}

}  // namespace ke_test_tool

int wmain(int argc, wchar_t** argv) {
  std::vector<std::wstring> arguments(argv + 1, argv + argc);
  return ke_test_tool::ToolMain(arguments);
}
