// SPDX-License-Identifier: GPL-2.0-or-later
// The runner's wait: it returns for the tool's end, its output, a wake-up or
// the timeout, whichever comes first, and for nothing else. Each case runs
// with process descriptors and with the SIGCHLD pipe (the same on Windows).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "process/child_process.h"
#include "process/wake_source.h"
#include "tests/process/fixture.h"

namespace ke_test {
namespace {

using mox::process::t_WakeReason;
using mox::process::t_WakeSource;
using std::chrono::milliseconds;

constexpr milliseconds kLong{60000};

class WaitTest : public RunnerTest, public ::testing::WithParamInterface<bool> {
 protected:
  WaitTest() { mox::process::SetProcessDescriptorsForTesting(GetParam()); }
  ~WaitTest() override { mox::process::SetProcessDescriptorsForTesting(true); }
  void Start(std::initializer_list<std::wstring> arguments) {
    ASSERT_EQ(child.Launch(ToolPath(), ToolCommandLine(arguments), true, false).Code(), 0u);
  }
  t_WakeSource wake;
};

TEST_P(WaitTest, TheEndOfAQuietToolWakesOneWait) {
  Start({L"--sleep", L"300", L"--exit", L"3"});
  EXPECT_EQ(child.Wait(kLong, true, &wake), t_WakeReason::Ended);
  EXPECT_EQ(child.Poll(), mox::process::t_WaitResult::Signalled);
  EXPECT_EQ(child.Collect(), 3u);
  EXPECT_EQ(child.Wait(kLong, true, &wake), t_WakeReason::Failed);  // no tool
}

TEST_P(WaitTest, OutputWakesOnlyWhenWatched) {
  Start({L"--status", L"1", L"0", L"--sleep", L"600"});
  EXPECT_EQ(child.Wait(kLong, true, &wake), t_WakeReason::Output);
  EXPECT_GT(child.Available(), 0u);
  // Not watched, the waiting output lets the wait run on to the tool's end.
  EXPECT_EQ(child.Wait(kLong, false, &wake), t_WakeReason::Ended);
  child.Collect();
}

TEST_P(WaitTest, ANotificationWakesTheWaitAndStaysUntilTaken) {
  Start({L"--sleep", L"60000"});
  std::thread notifier([&] {
    SleepMs(100);
    wake.Notify();
  });
  EXPECT_EQ(child.Wait(kLong, true, &wake), t_WakeReason::Notified);
  notifier.join();
  EXPECT_EQ(child.Wait(milliseconds(0), true, &wake), t_WakeReason::Notified);
  EXPECT_TRUE(wake.Take());
  EXPECT_FALSE(wake.Take());
  EXPECT_EQ(child.Wait(milliseconds(50), true, &wake), t_WakeReason::TimedOut);
  child.Terminate();
  EXPECT_EQ(child.Wait(kLong, true, &wake), t_WakeReason::Ended);
  child.Collect();
}

TEST_P(WaitTest, AFrozenToolTimesOutAndEndsOnceThawed) {
  Start({L"--sleep", L"200"});
  child.Suspend(true);
  SleepMs(400);
  EXPECT_EQ(child.Wait(milliseconds(100), true, &wake), t_WakeReason::TimedOut);
  child.Suspend(false);
  EXPECT_EQ(child.Wait(kLong, true, &wake), t_WakeReason::Ended);
  child.Collect();
}

INSTANTIATE_TEST_SUITE_P(Runner, WaitTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "ProcessDescriptor" : "ChildSignalPipe";
                         });

TEST(WakeSource, WaitsAloneUntilNotified) {
  t_WakeSource wake;
  ASSERT_TRUE(wake.Valid());
  EXPECT_FALSE(wake.Wait(milliseconds(20)));
  std::thread notifier([&] {
    SleepMs(50);
    wake.Notify();
    wake.Notify();
  });
  EXPECT_TRUE(wake.Wait(kLong));
  notifier.join();
  EXPECT_TRUE(wake.Take());
  EXPECT_FALSE(wake.Wait(milliseconds(0)));
}

}  // namespace
}  // namespace ke_test
