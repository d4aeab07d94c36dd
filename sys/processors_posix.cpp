// SPDX-License-Identifier: GPL-2.0-or-later
#include "sys/processors.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <fstream>
#include <string>

namespace mox::sys {

namespace {

// The processors that the control group's quota grants, rounded up; 0 when
// there is no quota or it cannot be read (control groups version 2 only).
size_t QuotaProcessors() {
  std::ifstream groups("/proc/self/cgroup");
  std::string line;
  std::string path;
  while (std::getline(groups, line)) {
    if (line.rfind("0::", 0) == 0) path = line.substr(3);
  }
  if (path.empty()) return 0;
  // The limit of the group itself or of a group above it, the tightest.
  size_t tightest = 0;
  for (;;) {
    std::ifstream limit("/sys/fs/cgroup" + (path == "/" ? std::string() : path) + "/cpu.max");
    std::string quota;
    long long period = 0;
    if (limit >> quota >> period && quota != "max" && period > 0) {
      const long long granted = std::stoll(quota);
      if (granted > 0) {
        const size_t processors = static_cast<size_t>((granted + period - 1) / period);
        tightest = tightest == 0 ? processors : std::min(tightest, processors);
      }
    }
    if (path == "/" || path.empty()) break;
    const size_t slash = path.rfind('/');
    path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
  }
  return tightest;
}

}  // namespace

size_t UsableProcessorCount() {
  size_t count = 0;
#ifdef CPU_COUNT
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) count = static_cast<size_t>(CPU_COUNT(&allowed));
#endif
  if (count == 0) {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    count = online > 0 ? static_cast<size_t>(online) : 1;
  }
  try {
    const size_t quota = QuotaProcessors();
    if (quota > 0) count = std::min(count, quota);
  } catch (const std::exception&) {
    // An unreadable number in the quota: no quota.
  }
  return std::max<size_t>(count, 1);
}

}  // namespace mox::sys
