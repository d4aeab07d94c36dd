// SPDX-License-Identifier: GPL-2.0-or-later
#include "sys/processors.h"

#include <windows.h>

namespace mox::sys {

size_t UsableProcessorCount() {
  // The processors of the process's affinity (within its processor group).
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  size_t count = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask)) {
    for (DWORD_PTR mask = process_mask; mask != 0; mask &= mask - 1) ++count;
  }
  if (count == 0) count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return count > 0 ? count : 1;
}

}  // namespace mox::sys
