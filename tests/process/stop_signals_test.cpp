// SPDX-License-Identifier: GPL-2.0-or-later
// The stop signals the command-line program and the desktop window share.
#include "process/stop_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>

namespace {

// The handlers of the three signals as they were, given back at the end so
// that the test program can be ended as usual again.
class t_SavedHandlers {
 public:
  t_SavedHandlers() {
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], nullptr, &saved_[i]);
  }
  ~t_SavedHandlers() {
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &saved_[i], nullptr);
  }
  static constexpr int kSignals[3] = {SIGTERM, SIGINT, SIGHUP};

 private:
  struct sigaction saved_[3] = {};
};

TEST(StopSignals, EachSetsTheFlagAndWakesTheSleeper) {
  const t_SavedHandlers saved;
  const mox::process::t_WakeSource wake;
  ASSERT_TRUE(wake.Valid());
  std::atomic<bool> requested{false};
  mox::process::InstallStopSignals(wake, &requested);
  for (int signal_number : t_SavedHandlers::kSignals) {
    SCOPED_TRACE(signal_number);
    requested = false;
    ASSERT_FALSE(wake.Take());
    ASSERT_EQ(raise(signal_number), 0);  // the process lives on
    EXPECT_TRUE(requested.load());
    EXPECT_TRUE(wake.Wait(std::chrono::milliseconds(0)));
    EXPECT_TRUE(wake.Take());
  }
}

TEST(StopSignals, WithoutAFlagTheyOnlyWake) {
  const t_SavedHandlers saved;
  const mox::process::t_WakeSource wake;
  mox::process::InstallStopSignals(wake);
  ASSERT_EQ(raise(SIGTERM), 0);
  EXPECT_TRUE(wake.Take());
}

}  // namespace
