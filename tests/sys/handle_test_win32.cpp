// SPDX-License-Identifier: GPL-2.0-or-later
// The handle owner: a handle is closed once, by its last owner, and never by
// an owner that gave it up or held nothing.
#include <gtest/gtest.h>
#include <windows.h>

#include <utility>

#include "sys/handle_win32.h"

namespace {

using mox::sys::t_FileHandle;
using mox::sys::t_Handle;

bool IsOpen(HANDLE handle) {
  DWORD flags = 0;
  return GetHandleInformation(handle, &flags) != 0;
}

HANDLE NewEvent() { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }

TEST(HandleOwner, TheLastOwnerClosesAMovedHandleOnce) {
  const HANDLE event = NewEvent();
  ASSERT_NE(event, nullptr);
  {
    t_Handle last;
    {
      t_Handle first(event);
      t_Handle second(std::move(first));
      EXPECT_FALSE(first);
      last = std::move(second);
      EXPECT_FALSE(second);
    }
    // The owners it passed through have gone without closing it.
    EXPECT_TRUE(IsOpen(event));
    EXPECT_EQ(last.Get(), event);
  }
  EXPECT_FALSE(IsOpen(event));
}

TEST(HandleOwner, ReplacingOrReceivingClosesWhatWasHeld) {
  const HANDLE first = NewEvent();
  const HANDLE second = NewEvent();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  t_Handle owner(first);
  owner = t_Handle(second);
  EXPECT_FALSE(IsOpen(first));
  EXPECT_TRUE(IsOpen(second));
  HANDLE* slot = owner.Receive();
  EXPECT_FALSE(IsOpen(second));
  EXPECT_EQ(*slot, nullptr);
}

TEST(HandleOwner, ATakenHandleStaysOpen) {
  const HANDLE event = NewEvent();
  ASSERT_NE(event, nullptr);
  {
    t_Handle owner(event);
    EXPECT_EQ(owner.Take(), event);
    EXPECT_FALSE(owner);
  }
  EXPECT_TRUE(IsOpen(event));
  t_Handle(event).Reset();
  EXPECT_FALSE(IsOpen(event));
}

TEST(HandleOwner, AFileOwnerKnowsAFailedOpenAsNone) {
  const t_FileHandle missing(CreateFileW(L"Z:\\no such folder\\no such file", GENERIC_READ, 0, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_EQ(missing.Get(), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(missing);
  EXPECT_FALSE(t_FileHandle());
  EXPECT_FALSE(t_FileHandle(nullptr));
}

}  // namespace
