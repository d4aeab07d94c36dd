// SPDX-License-Identifier: GPL-2.0-or-later
// The wake source on POSIX: a self-pipe. Notify writes one byte (a full pipe
// already holds a wake-up, so a refused write loses nothing); the waits poll
// its reading end. Also the SIGCHLD self-pipe the runner's wait falls back on.
#include "process/wake_source.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <climits>
#include <mutex>

#include "process/self_pipe_posix.h"
#include "sys/status.h"

namespace mox::process {

using sys::t_Fd;

bool MakeSelfPipe(t_Fd& read_end, t_Fd& write_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  read_end = t_Fd(fds[0]);
  write_end = t_Fd(fds[1]);
  return true;
}

bool DrainPipe(int fd) {
  bool any = false;
  char buffer[64];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      any = true;
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      return any;  // empty (EAGAIN), or a failure
    }
  }
}

namespace {

// Async-signal-safe: one write, errno as it was.
void WriteWakeByte(int fd) {
  if (fd < 0) return;
  const int saved = errno;
  const char byte = 1;
  // A full pipe already holds a wake-up: nothing is lost when this fails.
  sys::IgnoreFailure(write(fd, &byte, 1));
  errno = saved;
}

// The SIGCHLD self-pipe, made once and kept for the life of the process.
t_Fd g_child_ended_read;
t_Fd g_child_ended_write;
struct sigaction g_previous_child_action {};

void OnChildSignal(int signal_number, siginfo_t* info, void* context) {
  WriteWakeByte(g_child_ended_write.Get());
  // A handler that was there before keeps being called.
  if (g_previous_child_action.sa_flags & SA_SIGINFO) {
    if (g_previous_child_action.sa_sigaction) g_previous_child_action.sa_sigaction(signal_number, info, context);
  } else if (g_previous_child_action.sa_handler != SIG_DFL && g_previous_child_action.sa_handler != SIG_IGN) {
    g_previous_child_action.sa_handler(signal_number);
  }
}

int PollOne(int fd, std::chrono::milliseconds timeout) {
  const long long ms = timeout.count() < 0 ? 0 : timeout.count() > INT_MAX ? INT_MAX : timeout.count();
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, static_cast<int>(ms));
}

}  // namespace

int ChildEndedDescriptor() {
  static std::once_flag once;
  std::call_once(once, [] {
    t_Fd read_end, write_end;
    if (!MakeSelfPipe(read_end, write_end)) return;
    g_child_ended_read = std::move(read_end);
    g_child_ended_write = std::move(write_end);
    struct sigaction action {};
    action.sa_sigaction = OnChildSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART | SA_NOCLDSTOP;
    sigemptyset(&action.sa_mask);
    sigaction(SIGCHLD, &action, &g_previous_child_action);
  });
  return g_child_ended_read.Get();
}

struct t_WakeSource::t_State {
  t_Fd read_end;
  t_Fd write_end;
};

t_WakeSource::t_WakeSource() {
  auto state = std::make_unique<t_State>();
  if (MakeSelfPipe(state->read_end, state->write_end)) state_ = std::move(state);
}

t_WakeSource::t_WakeSource(t_WakeSource&&) noexcept = default;
t_WakeSource& t_WakeSource::operator=(t_WakeSource&&) noexcept = default;
t_WakeSource::~t_WakeSource() = default;

bool t_WakeSource::Valid() const { return state_ != nullptr; }

void t_WakeSource::Notify() const noexcept {
  if (state_) WriteWakeByte(state_->write_end.Get());
}

bool t_WakeSource::Take() const { return state_ && DrainPipe(state_->read_end.Get()); }

bool t_WakeSource::Wait(std::chrono::milliseconds timeout) const {
  if (!state_) {
    // Nothing can wake it: sleep out the timeout.
    PollOne(-1, timeout);  // a negative descriptor is skipped: a plain sleep
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const int ready = PollOne(state_->read_end.Get(), left);
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

intptr_t t_WakeSource::Waitable() const { return state_ ? state_->read_end.Get() : -1; }

}  // namespace mox::process
