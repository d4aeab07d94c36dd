// SPDX-License-Identifier: GPL-2.0-or-later
// The processors the program may use follow its affinity: a thread allowed
// one processor counts one.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sched.h>
#endif

#include <thread>

#include "sys/processors.h"

namespace {

TEST(UsableProcessorCount, AtLeastOneAndNoMoreThanTheSystemHas) {
  const size_t count = mox::sys::UsableProcessorCount();
  EXPECT_GE(count, 1u);
  if (std::thread::hardware_concurrency() != 0) {
    EXPECT_LE(count, std::thread::hardware_concurrency());
  }
}

#ifndef _WIN32
TEST(UsableProcessorCount, FollowsTheAffinity) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  int first = -1;
  for (int cpu = 0; cpu < CPU_SETSIZE && first < 0; ++cpu) {
    if (CPU_ISSET(cpu, &all)) first = cpu;
  }
  ASSERT_GE(first, 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(mox::sys::UsableProcessorCount(), 1u);
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  // A control group's quota may allow fewer than the affinity.
  EXPECT_LE(mox::sys::UsableProcessorCount(), static_cast<size_t>(CPU_COUNT(&all)));
}
#endif

}  // namespace
