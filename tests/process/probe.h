// SPDX-License-Identifier: GPL-2.0-or-later
// What the runner's tests look at from outside the runner.
#pragma once
#include <cstdint>

namespace ke_test {

// True while the process exists and has not ended (a zombie has ended).
bool ProcessAlive(uint32_t pid);
// True when the process runs at idle priority: the idle priority class on
// Windows; nice 19 and the idle scheduling class on Linux.
bool RunsAtIdlePriority(uint32_t pid);
// True under Wine, which accepts the idle priority class at process creation
// but neither applies nor reports it.
bool RunningUnderWine();
// Ends the one process, nothing else: as if the program had crashed.
void KillProcessOnly(uint32_t pid);

}  // namespace ke_test
