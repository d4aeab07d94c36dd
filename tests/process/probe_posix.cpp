// SPDX-License-Identifier: GPL-2.0-or-later
#include <sched.h>
#include <signal.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

bool RunsAtIdlePriority(uint32_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // Fields after the command's closing parenthesis, from the state (field 3):
  // nice is field 19, the scheduling policy field 41.
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::vector<std::string> values{"", "", ""};
  for (std::string value; fields >> value;) values.push_back(value);
  if (values.size() <= 41) return false;
  return values[19] == "19" && values[41] == std::to_string(SCHED_IDLE);
}

bool RunningUnderWine() { return false; }

void KillProcessOnly(uint32_t pid) { kill(static_cast<pid_t>(pid), SIGKILL); }

}  // namespace ke_test
