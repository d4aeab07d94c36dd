// SPDX-License-Identifier: GPL-2.0-or-later
// Resources of the running program: a file carried once is found under both
// of its numbers (tests/sys/carried_once_win32.rc).
#include <gtest/gtest.h>

#include <string>

#include "sys/module.h"

namespace {

std::string Bytes(const mox::sys::t_ResourceBytes& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data), bytes.size);
}

TEST(ResourceBytes, ASecondNumberGivesTheBytesOfTheFirst) {
  mox::sys::t_ResourceBytes first, second;
  ASSERT_EQ(mox::sys::LoadResourceBytes(990, first).Code(), 0u);
  ASSERT_EQ(mox::sys::LoadResourceBytes(991, second).Code(), 0u);
  EXPECT_EQ(Bytes(first), "the bytes carried once\n");
  EXPECT_EQ(second.data, first.data);  // the one copy
  EXPECT_EQ(second.size, first.size);
}

TEST(ResourceBytes, ANumberNamingNothingAndAMissingOneFail) {
  for (const uint32_t id : {992u, 994u}) {
    mox::sys::t_ResourceBytes bytes;
    EXPECT_NE(mox::sys::LoadResourceBytes(id, bytes).Code(), 0u) << id;
    EXPECT_EQ(bytes.data, nullptr) << id;
  }
}

}  // namespace
