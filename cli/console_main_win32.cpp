// SPDX-License-Identifier: GPL-2.0-or-later
// The console program's entry on Windows: the arguments as the system gives
// them, wide.
#include <string>
#include <vector>

#include "cli/console.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::wstring> args(argv, argv + argc);
  return RunCli(argc, args.data());
}
