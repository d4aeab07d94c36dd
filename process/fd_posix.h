// SPDX-License-Identifier: GPL-2.0-or-later
// Pieces the POSIX runner files share: the one owner of a file descriptor, and
// the self-pipe that a SIGCHLD handler writes, for kernels without process
// descriptors.
#pragma once
#include <unistd.h>

#include <utility>

namespace mox::process {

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
  void Close() {
    if (fd_ >= 0) close(std::exchange(fd_, -1));
  }

 private:
  int fd_ = -1;
};

// A pipe that both ends of are non-blocking and closed on exec; false when it
// cannot be made.
bool MakeSelfPipe(t_Fd& read_end, t_Fd& write_end);

// Reads whatever a self-pipe holds; returns whether it held anything.
bool DrainPipe(int fd);

// The reading end of a process-wide pipe that receives a byte whenever a child
// process ends (a SIGCHLD handler, installed on the first call, writes it).
// -1 when the pipe cannot be made.
int ChildEndedDescriptor();

}  // namespace mox::process
