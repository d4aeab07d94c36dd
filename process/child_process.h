// One tool running as a child process: started with its output optionally
// captured in a pipe, polled without waiting, read without blocking, frozen
// and thawed, terminated, and collected. Move-only: it owns the process and
// its pipe ends, and releases them in Collect (or its destructor, which
// terminates a tool still running).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace mox::process {

enum class t_WaitResult {
  Running,    // the zero wait timed out: the tool still runs
  Signalled,  // the tool has ended
  Failed,     // the wait itself failed; counts as an ended tool whose run failed
};

class t_ChildProcess {
 public:
  t_ChildProcess() noexcept;
  t_ChildProcess(t_ChildProcess&&) noexcept;
  t_ChildProcess& operator=(t_ChildProcess&&) noexcept;
  t_ChildProcess(const t_ChildProcess&) = delete;
  t_ChildProcess& operator=(const t_ChildProcess&) = delete;
  ~t_ChildProcess();

  // Starts `tool_path` with `command_line` (Windows rules: the first token is
  // the program's own name and is dropped by the tool; the stages start their
  // command lines with a blank so that it is empty). With `capture`, standard
  // output and standard error share one pipe that Available and Read drain; with
  // `console`, the tool's window is shown (Windows) and nothing is captured.
  // The tool runs at idle priority, in a group of its own (POSIX) or a job
  // (Windows) that dies with the program. Returns false with the system error
  // in LastSystemError() when the process cannot be created (a missing tool
  // gives 2 on both platforms).
  bool Launch(const std::wstring& tool_path, const std::wstring& command_line, bool capture,
              bool console);

  bool Exists() const;
  uint32_t ProcessId() const;

  // Zero-length wait.
  t_WaitResult Poll();

  // The exit code (0 when it cannot be read; a tool killed by a signal on
  // POSIX reports 128 + the signal number), then every handle and pipe is
  // closed and every field zeroed.
  uint32_t Collect();

  // Ends the tool (and on POSIX its process group) at once, also while it is
  // suspended. Collect afterwards.
  void Terminate();

  // Bytes waiting in the output pipe now; 0 without a pipe or on failure.
  size_t Available();
  // Reads exactly `count` bytes that Available reported; returns the number
  // read. Never blocks.
  size_t Read(char* buffer, size_t count);

  // Suspends (true) or resumes (false) every thread of the tool (Windows) or
  // its process group (POSIX).
  void Suspend(bool suspend);

 private:
  // Platform state (handles, ids, pipe ends) is the runner's own business;
  // it exists exactly while a tool does (from Launch to Collect).
  struct t_State;
  std::unique_ptr<t_State> state_;
};

// The exact bytes the progress reader works on, parsed: the newest status line
// and the percentage in its first "[ … %]". See ReadProgress.
bool ParseProgress(const char* bytes, size_t count, int32_t& percentage, std::wstring& line);

// A path wrapped in double quotes for a command line. On Windows, where a path
// cannot hold a double quote, the plain "path"; on POSIX a path holding quotes
// or backslashes is escaped so that SplitCommandLine gives it back exactly.
std::wstring QuotePath(const std::wstring& path);

}  // namespace mox::process
