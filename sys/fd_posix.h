// SPDX-License-Identifier: GPL-2.0-or-later
// The one owner of a POSIX file descriptor: move-only, so that a descriptor
// is closed exactly once, on whatever path its owner's scope ends.
#pragma once
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace mox::sys {

class t_Fd {
 public:
  t_Fd() = default;
  explicit t_Fd(int fd) : fd_(fd) {}
  t_Fd(t_Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  t_Fd& operator=(t_Fd&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  t_Fd(const t_Fd&) = delete;
  t_Fd& operator=(const t_Fd&) = delete;
  ~t_Fd() { Close(); }

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  // Hands the descriptor over to a caller that closes it itself.
  int Release() { return std::exchange(fd_, -1); }
  // Closes the descriptor, keeping errno as it was: the error that a failure
  // path is about to report stays the one it reports.
  void Close() {
    if (fd_ < 0) return;
    const int saved = errno;
    ::close(std::exchange(fd_, -1));
    errno = saved;
  }
  // Closes the descriptor and returns close's own result (0, or -1 with
  // errno set), for a writer whose last data may fail to reach the disk
  // only there.
  int CloseChecked() { return fd_ < 0 ? 0 : ::close(std::exchange(fd_, -1)); }

 private:
  int fd_ = -1;
};

}  // namespace mox::sys
