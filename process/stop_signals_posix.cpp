// SPDX-License-Identifier: GPL-2.0-or-later
#include "process/stop_signals.h"

#include <signal.h>

#include <initializer_list>

namespace mox::process {
namespace {

std::atomic<bool>* g_stop_requested = nullptr;
const t_WakeSource* g_stop_wake = nullptr;

// An atomic store and one write to the wake pipe: both safe in a handler.
void OnStopSignal(int) {
  if (g_stop_requested != nullptr) g_stop_requested->store(true);
  if (g_stop_wake != nullptr) g_stop_wake->Notify();
}

}  // namespace

void InstallStopSignals(const t_WakeSource& wake, std::atomic<bool>* requested) {
  g_stop_requested = requested;
  g_stop_wake = &wake;
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal_number, &action, nullptr);
}

}  // namespace mox::process
