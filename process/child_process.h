// SPDX-License-Identifier: GPL-2.0-or-later
// One tool running as a child process: started with its output optionally
// captured in a pipe, polled without waiting, read without blocking, frozen
// and thawed, terminated, and collected. Move-only: it owns the process and
// its pipe ends, and releases them in Collect (or its destructor, which
// terminates a tool still running).
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "sys/status.h"

namespace mox::process {

enum class t_WaitResult {
  Running,    // the zero wait timed out: the tool still runs
  Signalled,  // the tool has ended
  Failed,     // the wait itself failed; counts as an ended tool whose run failed
};

// Why the runner's Wait returned.
enum class t_WakeReason {
  Ended,     // the tool has ended (not yet collected)
  Output,    // the tool's output pipe holds bytes
  Notified,  // the wake source was notified
  TimedOut,  // the timeout passed first
  Failed,    // no tool, or the wait itself failed
};

class t_WakeSource;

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
  // command lines with a blank so that it is empty; on POSIX the runner splits
  // the line with SplitCommandLine and never runs a shell). With `capture`,
  // standard output and standard error share one pipe that Available and Read
  // drain. With `console`, nothing is captured: the tool's window is shown
  // (Windows) or it writes to the program's own standard streams (POSIX).
  // Without either, a POSIX tool's streams are the null device.
  // The tool runs at idle priority, in a process group of its own (POSIX) or
  // a job of its own (Windows), and dies with the program, also when the
  // program is killed (POSIX: the death signal is tied to the launching
  // thread, so launch from the thread that lives as long as the program).
  // Returns Ok, or the system error (also left in LastSystemError()) when the
  // process cannot be created (a missing tool gives 2 on both platforms), or
  // while a tool exists. Waits only for the process creation (POSIX: for the
  // exec).
  sys::t_SystemError Launch(const std::wstring& tool_path, const std::wstring& command_line, bool capture,
                            bool console);

  bool Exists() const;
  uint32_t ProcessId() const;

  // Zero-length wait: Running, Signalled once the tool has ended (also while
  // it is not yet collected), Failed without a tool or when the wait fails.
  t_WaitResult Poll();

  // Sleeps until the tool ends, `wake` (may be null) is notified, `timeout`
  // passes or, with `watch_output`, the output pipe holds bytes; returns why,
  // a notification first when several hold. Costs no processor time while it
  // sleeps: POSIX polls the pipe, a process descriptor (pidfd) or, without
  // one, a pipe that a SIGCHLD handler writes; Windows waits on the process
  // and the wake event, and looks at the pipe (which cannot be waited on)
  // every 100 ms while `watch_output` asks for it. A pipe whose writers have
  // all closed it is watched no further. A suspended tool does not count as
  // ended.
  t_WakeReason Wait(std::chrono::milliseconds timeout, bool watch_output, const t_WakeSource* wake);

  // Wait over several tools at once (for a front-end running several tasks):
  // returns when any of the `count` children ends or, with `watch_output`,
  // has bytes in its pipe, when `wake` is notified or when `timeout` passes.
  // Null entries and children without a tool are left out; Failed when none
  // is left. The caller polls the children to learn which one ended. Windows
  // waits on at most 63 tools at once (the system's limit with the wake
  // event).
  static t_WakeReason WaitAny(t_ChildProcess* const* children, size_t count, std::chrono::milliseconds timeout,
                              bool watch_output, const t_WakeSource* wake);

  // The exit code (0 when it cannot be read; POSIX keeps its low 8 bits, and
  // a tool killed by a signal reports 128 + the signal number), then every
  // handle and pipe is closed and every field zeroed, output still in the pipe
  // included. Whatever the tool left running (its group on POSIX, its job on
  // Windows) is ended; a tool still running itself is ended too (POSIX) or
  // left to its job's closing (Windows).
  uint32_t Collect();

  // Ends the tool and whatever it started (its process group on POSIX, its
  // job on Windows) at once, also while it is suspended: TerminateProcess with
  // exit code 0 on Windows, which then waits (at most 5 s) until the process
  // is gone so that its files are free; SIGKILL on POSIX. Collect afterwards.
  void Terminate();

  // Bytes waiting in the output pipe now; 0 without a pipe or on failure.
  size_t Available();
  // Reads exactly `count` bytes that Available reported; returns the number
  // read. Never blocks.
  size_t Read(char* buffer, size_t count);

  // Suspends (true) or resumes (false) every thread of the tool (Windows:
  // thread snapshot and SuspendThread/ResumeThread, so calls must alternate)
  // or its whole process group (POSIX: SIGSTOP/SIGCONT).
  void Suspend(bool suspend);

 private:
  // Platform state (handles, ids, pipe ends) is the runner's own business;
  // it exists exactly while a tool does (from Launch to Collect). Its deleter
  // is defined beside it in the platform's file, so that the portable part
  // (child_process.cpp) never needs its layout.
  struct t_State;
  struct t_StateDeleter {
    void operator()(t_State* state) const noexcept;
  };
  std::unique_ptr<t_State, t_StateDeleter> state_;
  // One WaitAny's tools and what it waits on, in the platform's file.
  struct t_Wait;
};

// Tests: false makes the POSIX runner wait through its SIGCHLD pipe, as on a
// kernel without process descriptors. No effect on Windows.
void SetProcessDescriptorsForTesting(bool enabled);

// The bytes the progress reader took from the pipe in one tick (`count` of
// them, exactly as read), parsed: the last byte (the carriage return ending
// the newest status line) is dropped, the line is what follows the last
// carriage return before it, and the percentage is the number in its first
// "[ … %]", truncated toward zero. False (the percentage untouched) when there
// is no such number; `line` may then have been set anyway.
bool ParseProgress(const char* bytes, size_t count, int32_t& percentage, std::wstring& line);

// A path wrapped in double quotes for a command line. On Windows, where a path
// cannot hold a double quote, the plain "path"; on POSIX a path holding quotes
// or backslashes is escaped so that SplitCommandLine gives it back exactly.
std::wstring QuotePath(const std::wstring& path);

}  // namespace mox::process
