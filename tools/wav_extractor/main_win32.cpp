// The extractor program on Windows: the command line split by the system's
// rules, the exit code through ExitProcess.
#include <windows.h>
#include <shellapi.h>

#include "tools/wav_extractor/extractor.h"

int main() {
  HeapSetInformation(nullptr, HeapEnableTerminationOnCorruption, nullptr, 0);
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) ExitProcess(GetLastError());
  std::vector<std::wstring> arguments(argv + (count > 0 ? 1 : 0), argv + count);
  LocalFree(argv);
  ExitProcess(wav_extractor::Run(arguments));
}
