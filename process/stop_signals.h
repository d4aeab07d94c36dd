// SPDX-License-Identifier: GPL-2.0-or-later
// SIGTERM, SIGINT and SIGHUP (the terminal closed) end a front-end as its own
// stop would: the signal only sets a flag and notifies a wake source, and the
// front-end wakes at once, stops the running tool and removes its working
// folder, instead of dying with the folder left behind. POSIX only; the
// Windows programs have their console control handler and window messages.
#pragma once
#include <atomic>

#include "process/wake_source.h"

namespace mox::process {

// From now on the three signals set `requested` (when given) and then notify
// `wake`. Both must live as long as the program.
void InstallStopSignals(const t_WakeSource& wake, std::atomic<bool>* requested = nullptr);

}  // namespace mox::process
