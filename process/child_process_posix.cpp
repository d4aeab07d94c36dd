// The runner on POSIX: fork and exec (never a shell), the tool in a process
// group of its own at idle priority, its output in one non-blocking pipe.
#include "process/child_process.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <utility>
#include <vector>

#include "process/command_line.h"
#include "sys/text.h"

extern char** environ;

namespace mox::process {
namespace {

// The one owner of a file descriptor.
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

// Moves a descriptor above the three standard ones, so that setting up the
// child's standard streams cannot overwrite it (possible only when the
// program itself runs with a standard stream closed).
t_Fd AboveStandard(int fd) {
  if (fd < 0 || fd > 2) return t_Fd(fd);
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  close(fd);
  return t_Fd(moved);
}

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
  ssize_t ignored = write(setup.report, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

}  // namespace

struct t_ChildProcess::t_State {
  pid_t pid = 0;  // also the id of the tool's process group
  t_Fd output;    // reading end of the tool's output, non-blocking; or none
};

t_ChildProcess::t_ChildProcess() noexcept = default;
t_ChildProcess::t_ChildProcess(t_ChildProcess&&) noexcept = default;

t_ChildProcess& t_ChildProcess::operator=(t_ChildProcess&& other) noexcept {
  if (this != &other) {
    if (state_) {
      Terminate();
      Collect();
    }
    state_ = std::move(other.state_);
  }
  return *this;
}

t_ChildProcess::~t_ChildProcess() {
  if (state_) {
    Terminate();
    Collect();
  }
}

bool t_ChildProcess::Launch(const std::wstring& tool_path, const std::wstring& command_line,
                            bool capture, bool console) {
  if (state_) {
    errno = EBUSY;
    return false;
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
  if (!MakePipe(report_read, report_write)) return false;

  t_ChildSetup setup;
  setup.path = path.c_str();
  setup.argv = argv.data();
  setup.output = output_write.Valid() ? output_write.Get() : null_device.Get();
  setup.input = null_device.Get();
  setup.report = report_write.Get();
  setup.parent = getpid();

  const pid_t pid = fork();
  if (pid < 0) return false;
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
    return false;
  }
  LowerPriority(pid);
  state_ = std::make_unique<t_State>();
  state_->pid = pid;
  state_->output = std::move(output_read);
  return true;
}

bool t_ChildProcess::Exists() const { return state_ != nullptr; }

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
