#include <signal.h>

#include <fstream>
#include <string>

#include "tests/process/probe.h"

namespace ke_test {

bool ProcessAlive(uint32_t pid) {
  if (pid == 0 || kill(static_cast<pid_t>(pid), 0) != 0) return false;
  // An ended process whose parent (init, for an orphan) has not yet reaped it.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const size_t paren = line.rfind(')');
  return paren == std::string::npos || paren + 2 >= line.size() || line[paren + 2] != 'Z';
}

void KillProcessOnly(uint32_t pid) { kill(static_cast<pid_t>(pid), SIGKILL); }

}  // namespace ke_test
