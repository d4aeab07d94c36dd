// SPDX-License-Identifier: GPL-2.0-or-later
// SIGTERM, SIGINT and SIGHUP end the window as closing it would: the running
// tool is stopped and its working folder removed, instead of the program
// dying with the folder left behind.
#pragma once
#include "process/wake_source.h"

// Makes the signals notify `wake` (which must live as long as the program).
void InstallStopSignals(const mox::process::t_WakeSource& wake);
