// What the runner's tests look at from outside the runner.
#pragma once
#include <cstdint>

namespace ke_test {

// True while the process exists and has not ended (a zombie has ended).
bool ProcessAlive(uint32_t pid);
// Ends the one process, nothing else: as if the program had crashed.
void KillProcessOnly(uint32_t pid);

}  // namespace ke_test
