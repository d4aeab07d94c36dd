// Child processes by fork and execvp. The child asks the kernel to kill it
// when the tool dies (PR_SET_PDEATHSIG), so terminating a tool never leaves an
// encoder running. Exec failures come back to the tool through a pipe that
// closes on a successful exec, so a missing program is reported, not hung on.
#include "tools/toolset/child.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mox::toolset {

namespace {
std::string g_tool_name = "toolset";
}

void SetToolName(const std::string& name) { g_tool_name = name; }
const std::string& ToolName() { return g_tool_name; }

void Complain(const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", g_tool_name.c_str(), text.c_str());
  std::fflush(stderr);
}

int RunProgram(const std::vector<std::string>& argv, const std::string& package) {
  if (argv.empty()) return kExitCannotStart;
  // Everything the child needs is prepared before fork: the child only makes
  // system calls between fork and exec.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    Complain("cannot create a pipe: " + std::string(std::strerror(errno)));
    return kExitCannotStart;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    const int error = errno;
    close(report[0]);
    close(report[1]);
    Complain("cannot start " + argv[0] + ": " + std::strerror(error));
    return kExitCannotStart;
  }
  if (pid == 0) {
    close(report[0]);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The tool may have died between fork and prctl: then nobody would
    // deliver the signal any more.
    if (getppid() != parent) _exit(kExitCannotStart);
    execvp(args[0], args.data());
    const int error = errno;
    ssize_t ignored = write(report[1], &error, sizeof error);
    (void)ignored;
    _exit(kExitCannotStart);
  }
  close(report[1]);
  int exec_error = 0;
  ssize_t got;
  do {
    got = read(report[0], &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      Complain("lost the child process of " + argv[0] + ": " + std::strerror(errno));
      return kExitFailure;
    }
  }
  if (got == static_cast<ssize_t>(sizeof exec_error)) {
    std::string reason = std::strerror(exec_error);
    if (exec_error == ENOENT) reason += " (looked up on PATH; it comes with the Debian package " + package + ")";
    Complain("cannot start " + argv[0] + ": " + reason);
    return kExitCannotStart;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return kExitFailure;
}

}  // namespace mox::toolset
