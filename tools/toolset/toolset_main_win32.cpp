// SPDX-License-Identifier: GPL-2.0-or-later
// The tool set's entry on Windows: the wide command line, split by the
// system's rules and turned into UTF-8 (the libraries take UTF-8 file
// names); standard error unbuffered so that status lines reach a pipe as
// they are printed.
//
// Built as the whole tool set (x264.exe and x264_10.exe, chosen by name) or,
// with KE_ALONE_TOOL and KE_ALONE_NAME, as one tool alone: a program that
// calls only naac's, m4bx's or makeAVIS's entry links only what that tool
// needs, and leaves the encoder library out.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>

#include "sys/handle_win32.h"
#include "sys/text.h"
#include "tools/toolset/messages.h"
#include "tools/toolset/tools.h"

namespace {

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main() {
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  int count = 0;
  mox::toolset::t_Args args;
  std::string name;
  {
    const mox::sys::t_LocalMemory<wchar_t*> wide(CommandLineToArgvW(GetCommandLineW(), &count));
    for (int i = 0; wide && i < count; ++i) {
      if (i == 0) name = BaseName(mox::sys::ToUtf8(wide.Get()[0]));
      else args.push_back(mox::sys::ToUtf8(wide.Get()[i]));
    }
  }
  wchar_t module[MAX_PATH * 4];
  const DWORD got = GetModuleFileNameW(nullptr, module, MAX_PATH * 4);
  const std::string file_name = got > 0 && got < MAX_PATH * 4 ? BaseName(mox::sys::ToUtf8(module)) : std::string();
#ifdef KE_ALONE_TOOL
  (void)file_name;
  mox::toolset::BeginTool(KE_ALONE_NAME);
  return mox::toolset::KE_ALONE_TOOL(args);
#else
  return mox::toolset::RunToolset(args, name, file_name);
#endif
}
