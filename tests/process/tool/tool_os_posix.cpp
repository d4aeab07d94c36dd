// SPDX-License-Identifier: GPL-2.0-or-later
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sys/text.h"
#include "tests/process/tool/tool_os.h"

namespace ke_test_tool {

// Backs the test tool with Linux calls: main hands ToolMain the wide arguments, and StartOwnChild
// forks and runs the same executable again.
uint32_t OwnProcessId() { return static_cast<uint32_t>(getpid()); }

std::FILE* OpenFile(const std::wstring& path, const wchar_t* mode) {
  return std::fopen(mox::sys::ToSystemName(path).c_str(), mox::sys::ToUtf8(mode).c_str());
}

bool StartOwnChild(const std::vector<std::wstring>& arguments, bool dies_with_parent) {
  std::vector<std::string> strings{"/proc/self/exe"};
  for (const std::wstring& argument : arguments) strings.push_back(mox::sys::ToSystemName(argument));
  std::vector<char*> argv;
  // Pointers are taken only once `strings` is complete, since a later push_back could move the
  // strings and leave them dangling.
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // Stays in the tool's group.
    if (dies_with_parent) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      // A parent that died before prctl took effect would send no signal, so a changed parent id,
      // compared with the one read before fork, ends the child here.
      if (getppid() != parent) _exit(127);
    }
    execv("/proc/self/exe", argv.data());
    _exit(127);
  }
  return true;
}

}  // namespace ke_test_tool

int main(int argc, char** argv) {
  std::vector<std::wstring> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(mox::sys::FromSystemName(argv[i]));
  return ke_test_tool::ToolMain(arguments);
}
