// SPDX-License-Identifier: GPL-2.0-or-later
#include <signal.h>

#include <initializer_list>

#include "desktop/stop_signals.h"

namespace {

const mox::process::t_WakeSource* g_stop_wake = nullptr;

void OnStopSignal(int) {
  if (g_stop_wake != nullptr) g_stop_wake->Notify();  // one write to a pipe: safe here
}

}  // namespace

void InstallStopSignals(const mox::process::t_WakeSource& wake) {
  // Only the address is kept, so the wake source must outlive the handlers. It is stored before
  // they are installed, so that even the first signal finds it set.
  g_stop_wake = &wake;
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal_number, &action, nullptr);
}
