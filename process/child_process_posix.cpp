// SPDX-License-Identifier: GPL-2.0-or-later
// The runner on POSIX: fork and exec (never a shell), the tool in a process
// group of its own at idle priority, its output in one non-blocking pipe.
#include "process/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <optional>
#include <utility>
#include <vector>

#include "process/command_line.h"
#include "process/self_pipe_posix.h"
#include "process/wake_source.h"
#include "sys/text.h"

extern char** environ;

namespace mox::process {
namespace {

using sys::t_Fd;

// Moves a descriptor above the three standard ones, so that setting up the
// child's standard streams cannot overwrite it (possible only when the
// program itself runs with a standard stream closed).
t_Fd AboveStandard(int fd) {
  t_Fd original(fd);
  if (fd < 0 || fd > 2) return original;
  return t_Fd(fcntl(fd, F_DUPFD_CLOEXEC, 3));
}

// errno after a failed call, as a failure code that is never 0.
sys::t_SystemError LastFailure() { return sys::t_SystemError(errno != 0 ? static_cast<uint32_t>(errno) : EIO); }

bool MakePipe(t_Fd& read_end, t_Fd& write_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end = AboveStandard(fds[0]);
  write_end = AboveStandard(fds[1]);
  return read_end.Valid() && write_end.Valid();
}

struct t_ChildSetup {
  const char* path = nullptr;
  char* const* argv = nullptr;
  int output = -1;  // standard output and error, or -1 to keep the program's
  int input = -1;   // standard input, or -1 to keep the program's
  int report = -1;  // where a failed exec writes its errno
  pid_t parent = 0;
};

// Idle priority for a tool that has just been exec'ed: the lowest nice value
// for every thread in its group, and the idle scheduling class where the
// system allows it (per thread on Linux; the tool has one thread this early,
// and threads it starts later inherit both).
void LowerPriority(pid_t pid) {
  setpriority(PRIO_PGRP, static_cast<id_t>(pid), 19);
#ifdef SCHED_IDLE
  sched_param param{};
  sched_setscheduler(pid, SCHED_IDLE, &param);
#endif
}

// Runs in the forked child until exec: system calls only, no allocation.
[[noreturn]] void RunChild(const t_ChildSetup& setup) {
  // A group of its own: pausing and termination reach whatever the tool
  // starts itself.
  setpgid(0, 0);
#ifdef __linux__
  // The tool dies with the program, also when the program is killed or
  // crashes. The signal comes when the thread that forked ends, so tools are
  // launched from the program's main thread. The parent may have died before
  // the request took effect: then go no further.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != setup.parent) _exit(127);
#endif
  // Signals the program ignores or blocks would stay so across exec.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (signal_number != SIGKILL && signal_number != SIGSTOP) signal(signal_number, SIG_DFL);
  }
  if (setup.output >= 0) {
    dup2(setup.output, STDOUT_FILENO);
    dup2(setup.output, STDERR_FILENO);
  }
  if (setup.input >= 0) dup2(setup.input, STDIN_FILENO);
  // The child execs at the program's priority: Launch waits for the exec, and
  // at idle priority on a busy machine that wait could be long.
  execve(setup.path, setup.argv, environ);
  const int error = errno;
  // Should the report itself fail, the parent takes the exec for done and
  // sees the tool end at once: nothing better is left to do here.
  sys::IgnoreFailure(write(setup.report, &error, sizeof error));
  _exit(127);
}

}  // namespace

namespace {

// Whether Launch asks for a process descriptor (tests switch it off to try the
// SIGCHLD pipe on kernels that have descriptors).
std::atomic<bool> g_use_process_descriptors{true};

// A descriptor that becomes readable when the process ends (Linux 5.3 and
// later); none where the kernel lacks it.
t_Fd OpenProcessDescriptor(pid_t pid) {
#if defined(__linux__) && defined(SYS_pidfd_open)
  if (g_use_process_descriptors.load()) {
    return AboveStandard(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  }
#endif
  (void)pid;
  return t_Fd();
}

}  // namespace

void SetProcessDescriptorsForTesting(bool enabled) { g_use_process_descriptors.store(enabled); }

// How often the wait looks for the tool's end when it has no descriptor for it.
constexpr long long kEndLookMs = 100;

struct t_ChildProcess::t_State {
  pid_t pid = 0;         // also the id of the tool's process group
  t_Fd output;           // reading end of the tool's output, non-blocking; or none
  bool output_ended = false;  // the pipe reported its end: no longer watched
  t_Fd process;          // the process descriptor; or none (then SIGCHLD's pipe)
};

void t_ChildProcess::t_StateDeleter::operator()(t_State* state) const noexcept { delete state; }

sys::t_SystemError t_ChildProcess::Launch(const std::wstring& tool_path, const std::wstring& command_line,
                                          bool capture, bool console) {
  if (state_) {
    errno = EBUSY;
    return sys::t_SystemError(EBUSY);
  }
  // Everything the child needs is made before the fork.
  const std::string path = sys::ToSystemName(tool_path);
  std::vector<std::string> arguments{path};
  const std::vector<std::wstring> tokens = SplitCommandLine(command_line);
  for (size_t i = 1; i < tokens.size(); ++i) arguments.push_back(sys::ToSystemName(tokens[i]));
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  // With `console` the tool shares the program's own streams. Otherwise its
  // input is the null device, and its output the pipe or, without capture
  // (or when the pipe cannot be made), the null device too.
  t_Fd output_read, output_write, null_device;
  if (!console) {
    null_device = AboveStandard(open("/dev/null", O_RDWR | O_CLOEXEC));
    if (capture && MakePipe(output_read, output_write)) {
      fcntl(output_read.Get(), F_SETFL, fcntl(output_read.Get(), F_GETFL) | O_NONBLOCK);
    } else {
      output_read.Close();
      output_write.Close();
    }
  }
  t_Fd report_read, report_write;
  if (!MakePipe(report_read, report_write)) return LastFailure();

  t_ChildSetup setup;
  setup.path = path.c_str();
  setup.argv = argv.data();
  setup.output = output_write.Valid() ? output_write.Get() : null_device.Get();
  setup.input = null_device.Get();
  setup.report = report_write.Get();
  setup.parent = getpid();

  const pid_t pid = fork();
  if (pid < 0) return LastFailure();
  if (pid == 0) RunChild(setup);

  // The report pipe closes at a successful exec; a failed one sends errno.
  report_write.Close();
  output_write.Close();
  int exec_error = 0;
  ssize_t got;
  do {
    got = read(report_read.Get(), &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof exec_error)) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    errno = exec_error;
    return sys::t_SystemError(static_cast<uint32_t>(exec_error));
  }
  LowerPriority(pid);
  state_.reset(new t_State);
  state_->pid = pid;
  state_->output = std::move(output_read);
  // Without a process descriptor the wait learns of the tool's end through
  // SIGCHLD; a tool that ended before the handler was in place is seen by
  // the wait's first look.
  state_->process = OpenProcessDescriptor(pid);
  if (!state_->process.Valid()) ChildEndedDescriptor();
  return sys::kSuccess;
}

uint32_t t_ChildProcess::ProcessId() const {
  return state_ ? static_cast<uint32_t>(state_->pid) : 0;
}

t_WaitResult t_ChildProcess::Poll() {
  if (!state_) return t_WaitResult::Failed;
  // WNOWAIT leaves the ended tool unreaped: its id stays taken, so Collect
  // can still signal its group without reaching an unrelated process.
  for (;;) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(state_->pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
      return info.si_pid == 0 ? t_WaitResult::Running : t_WaitResult::Signalled;
    }
    if (errno != EINTR) return t_WaitResult::Failed;
  }
}

uint32_t t_ChildProcess::Collect() {
  if (!state_) return 0;
  const pid_t pid = state_->pid;
  // Whatever the tool left running in its group ends with it. The tool
  // itself is not yet reaped, so the group's id still belongs to it.
  kill(-pid, SIGKILL);
  int status = 0;
  pid_t reaped;
  do {
    reaped = waitpid(pid, &status, 0);
  } while (reaped < 0 && errno == EINTR);
  uint32_t exit_code = 0;
  if (reaped == pid) {
    if (WIFEXITED(status)) {
      exit_code = static_cast<uint32_t>(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
      exit_code = 128u + static_cast<uint32_t>(WTERMSIG(status));
    }
  }
  state_.reset();  // closes the pipe with whatever it still holds
  return exit_code;
}

void t_ChildProcess::Terminate() {
  if (!state_) return;
  // The group first, then the tool itself in case it left its group.
  // SIGKILL also ends stopped processes.
  kill(-state_->pid, SIGKILL);
  kill(state_->pid, SIGKILL);
}

t_WakeReason t_ChildProcess::Wait(std::chrono::milliseconds timeout, bool watch_output,
                                  const t_WakeSource* wake) {
  t_ChildProcess* self = this;
  return WaitAny(&self, 1, timeout, watch_output, wake);
}

// One WaitAny: the tools it waits on and what it polls for them.
struct t_ChildProcess::t_Wait {
  t_Wait(t_ChildProcess* const* children, size_t count, bool watch_output, const t_WakeSource* wake);
  // The end of a tool without a process descriptor, if one has ended.
  std::optional<t_WakeReason> LookForEnds() const;
  // The entries to poll, as the tools stand now.
  void FillEntries();
  // The time poll sleeps, `left` (in ms) at most.
  long long Slice(long long left) const;
  // Why the wait ends after poll's events; none when it goes on.
  std::optional<t_WakeReason> TakeEvents();

  t_ChildProcess* const* children;
  size_t count;
  bool watch_output;
  std::vector<t_State*> tools;
  int wake_fd = -1;
  // Tools without a process descriptor share the SIGCHLD pipe.
  bool any_without_descriptor = false;
  int sigchld_fd = -1;
  // Entry 0 the wake source, 1 the SIGCHLD pipe, then for each tool its
  // process descriptor and its output pipe (-1 where not watched).
  std::vector<pollfd> entries;
};

t_ChildProcess::t_Wait::t_Wait(t_ChildProcess* const* children, size_t count, bool watch_output,
                               const t_WakeSource* wake)
    : children(children), count(count), watch_output(watch_output) {
  for (size_t i = 0; i < count; ++i) {
    if (children[i] != nullptr && children[i]->state_) tools.push_back(children[i]->state_.get());
  }
  if (tools.empty()) return;
  wake_fd = wake ? static_cast<int>(wake->Waitable()) : -1;
  for (const t_State* tool : tools) any_without_descriptor |= !tool->process.Valid();
  sigchld_fd = any_without_descriptor ? ChildEndedDescriptor() : -1;
}

std::optional<t_WakeReason> t_ChildProcess::t_Wait::LookForEnds() const {
  // The SIGCHLD pipe says only that some child ended: empty it, then look
  // whether it was one of these. A signal after the look writes the pipe
  // again.
  if (!any_without_descriptor) return std::nullopt;
  if (sigchld_fd >= 0) DrainPipe(sigchld_fd);
  for (size_t i = 0; i < count; ++i) {
    t_ChildProcess* child = children[i];
    if (child == nullptr || !child->state_ || child->state_->process.Valid()) continue;
    const t_WaitResult polled = child->Poll();
    if (polled != t_WaitResult::Running) {
      return polled == t_WaitResult::Signalled ? t_WakeReason::Ended : t_WakeReason::Failed;
    }
  }
  return std::nullopt;
}

void t_ChildProcess::t_Wait::FillEntries() {
  entries.assign({{wake_fd, POLLIN, 0}, {sigchld_fd, POLLIN, 0}});
  for (const t_State* tool : tools) {
    const bool output = watch_output && tool->output.Valid() && !tool->output_ended;
    entries.push_back({tool->process.Valid() ? tool->process.Get() : -1, POLLIN, 0});
    entries.push_back({output ? tool->output.Get() : -1, POLLIN, 0});
  }
}

long long t_ChildProcess::t_Wait::Slice(long long left) const {
  // Without any descriptor for a tool's end (none could be made), look
  // for it between short slices.
  return any_without_descriptor && sigchld_fd < 0 ? std::min(left, kEndLookMs) : left;
}

std::optional<t_WakeReason> t_ChildProcess::t_Wait::TakeEvents() {
  if (entries[0].revents != 0) return t_WakeReason::Notified;
  bool output_ready = false;
  for (size_t i = 0; i < tools.size(); ++i) {
    if (entries[2 + 2 * i].revents != 0) return t_WakeReason::Ended;
    const short output_events = entries[3 + 2 * i].revents;
    if (output_events & POLLIN) {
      output_ready = true;
    } else if (output_events != 0) {
      // The pipe's end (every writer closed it) or an error on it: the
      // tool may still run, so stop watching the pipe rather than wake
      // again and again.
      tools[i]->output_ended = true;
    }
  }
  if (output_ready) return t_WakeReason::Output;
  // Otherwise some child ended (the look before the poll tells whether it
  // was one of these), or a pipe was set aside.
  return std::nullopt;
}

t_WakeReason t_ChildProcess::WaitAny(t_ChildProcess* const* children, size_t count,
                                     std::chrono::milliseconds timeout, bool watch_output,
                                     const t_WakeSource* wake) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  t_Wait wait(children, count, watch_output, wake);
  if (wait.tools.empty()) return t_WakeReason::Failed;
  for (;;) {
    if (const std::optional<t_WakeReason> ended = wait.LookForEnds()) return *ended;
    wait.FillEntries();
    long long left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                         .count();
    left = left < 0 ? 0 : left > INT_MAX ? INT_MAX : left;
    const long long slice = wait.Slice(left);
    const int ready = poll(wait.entries.data(), static_cast<nfds_t>(wait.entries.size()), static_cast<int>(slice));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return t_WakeReason::Failed;
    }
    if (ready == 0) {
      if (slice < left) continue;
      return t_WakeReason::TimedOut;
    }
    if (const std::optional<t_WakeReason> reason = wait.TakeEvents()) return *reason;
  }
}

size_t t_ChildProcess::Available() {
  if (!state_ || !state_->output.Valid()) return 0;
  int count = 0;
  if (ioctl(state_->output.Get(), FIONREAD, &count) != 0 || count < 0) return 0;
  return static_cast<size_t>(count);
}

size_t t_ChildProcess::Read(char* buffer, size_t count) {
  if (!state_ || !state_->output.Valid()) return 0;
  size_t done = 0;
  while (done < count) {
    const ssize_t got = read(state_->output.Get(), buffer + done, count - done);
    if (got > 0) {
      done += static_cast<size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // nothing more now (EAGAIN), the end of the pipe, or a failure
    }
  }
  return done;
}

void t_ChildProcess::Suspend(bool suspend) {
  if (!state_) return;
  kill(-state_->pid, suspend ? SIGSTOP : SIGCONT);
}

}  // namespace mox::process
