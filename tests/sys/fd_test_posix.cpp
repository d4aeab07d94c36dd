// SPDX-License-Identifier: GPL-2.0-or-later
// The descriptor owner: a descriptor is closed once, by its last owner, and
// never by an owner that gave it up or held nothing; closing keeps errno.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <type_traits>
#include <utility>

#include "sys/fd_posix.h"

namespace {

using mox::sys::t_Fd;

// A copy would close the descriptor twice.
static_assert(!std::is_copy_constructible_v<t_Fd> && !std::is_copy_assignable_v<t_Fd>);

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

int NewDescriptor() { return open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(FdOwner, TheLastOwnerClosesAMovedDescriptorOnce) {
  const int fd = NewDescriptor();
  ASSERT_GE(fd, 0);
  {
    t_Fd last;
    {
      t_Fd first(fd);
      t_Fd second(std::move(first));
      EXPECT_FALSE(first.Valid());
      last = std::move(second);
      EXPECT_FALSE(second.Valid());
    }
    // The owners it passed through have gone without closing it.
    EXPECT_TRUE(IsOpen(fd));
    EXPECT_EQ(last.Get(), fd);
  }
  EXPECT_FALSE(IsOpen(fd));
}

TEST(FdOwner, AssigningClosesWhatWasHeldAndReleasingHandsOver) {
  const int held = NewDescriptor();
  const int given = NewDescriptor();
  ASSERT_GE(held, 0);
  ASSERT_GE(given, 0);
  t_Fd owner(held);
  owner = t_Fd(given);
  EXPECT_FALSE(IsOpen(held));
  EXPECT_EQ(owner.Release(), given);
  EXPECT_FALSE(owner.Valid());
  owner.Close();  // holds nothing: closes nothing
  EXPECT_TRUE(IsOpen(given));
  EXPECT_EQ(t_Fd(given).CloseChecked(), 0);
  EXPECT_FALSE(IsOpen(given));
}

// A failure path closes its descriptors before it reports errno.
TEST(FdOwner, ClosingKeepsTheErrorBeingReported) {
  t_Fd owner(NewDescriptor());
  ASSERT_TRUE(owner.Valid());
  errno = ENOSPC;
  owner.Close();
  EXPECT_EQ(errno, ENOSPC);
  t_Fd bad(1 << 20);  // no such descriptor: close itself fails
  errno = ENOSPC;
  bad.Close();
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_FALSE(bad.Valid());
}

}  // namespace
