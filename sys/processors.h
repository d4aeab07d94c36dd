// SPDX-License-Identifier: GPL-2.0-or-later
// How many processors this process may run on: those its affinity allows (a
// cluster's allocation, `taskset`), and on Linux no more than its control
// group's processor quota grants (a container limited to two processors on a
// larger machine).
#pragma once
#include <cstddef>

namespace mox::sys {

// At least 1.
size_t UsableProcessorCount();

}  // namespace mox::sys
