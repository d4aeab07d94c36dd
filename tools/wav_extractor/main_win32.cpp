// SPDX-License-Identifier: GPL-2.0-or-later
// The extractor program on Windows: the command line split by the system's
// rules, the exit code through ExitProcess.
#include <windows.h>
#include <shellapi.h>

#include "sys/handle_win32.h"
#include "tools/wav_extractor/extractor.h"

int main() {
  HeapSetInformation(nullptr, HeapEnableTerminationOnCorruption, nullptr, 0);
  int count = 0;
  std::vector<std::wstring> arguments;
  {
    const mox::sys::t_LocalMemory<LPWSTR> argv(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!argv) ExitProcess(GetLastError());
    arguments.assign(argv.Get() + (count > 0 ? 1 : 0), argv.Get() + count);
  }
  ExitProcess(wav_extractor::Run(arguments));
}
