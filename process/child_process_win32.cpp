// SPDX-License-Identifier: GPL-2.0-or-later
// The runner on Windows: CreateProcessW at idle priority, standard output and
// standard error in one anonymous pipe, every tool in a job object of its own
// that kills what is left of it when its last handle closes.
#include "process/child_process.h"

#include "process/wake_source.h"
#include "sys/handle_win32.h"

#include <windows.h>
#include <tlhelp32.h>

#include <utility>
#include <algorithm>
#include <vector>

namespace mox::process {
namespace {

using sys::t_FileHandle;
using sys::t_Handle;

// A job that kills its processes when its last handle closes: when the tool
// is collected, and when the program ends in any way, crashes included.
t_Handle MakeKillingJob() {
  t_Handle job(CreateJobObjectW(nullptr, nullptr));
  if (!job) return {};
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits,
                               sizeof limits)) {
    return {};
  }
  return job;
}

// How long Terminate waits for the tool to be gone, so that the files it held
// are free when the workspace is removed right after.
constexpr DWORD kTerminateWaitMs = 5000;

}  // namespace

struct t_ChildProcess::t_State {
  t_Handle process;
  t_Handle thread;
  DWORD process_id = 0;
  DWORD thread_id = 0;
  t_Handle output;  // reading end of the tool's output; none without capture
  t_Handle input;   // writing end of the tool's input; never written
  t_Handle job;     // none where the system refuses (an older system, inside a job)
};

void t_ChildProcess::t_StateDeleter::operator()(t_State* state) const noexcept { delete state; }

sys::t_SystemError t_ChildProcess::Launch(const std::wstring& tool_path, const std::wstring& command_line,
                                          bool capture, bool console) {
  if (state_) {
    SetLastError(ERROR_BUSY);
    return sys::t_SystemError(ERROR_BUSY);
  }
  auto state = std::make_unique<t_State>();
  const bool capturing = capture && !console;

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW | (capturing ? STARTF_USESTDHANDLES : 0);
  startup.wShowWindow = console ? SW_SHOW : SW_HIDE;

  // The child's ends of its pipes; the program's copies close after creation.
  t_Handle child_output, child_error, child_input;
  if (capturing) {
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.bInheritHandle = TRUE;
    // Failures here are not reported: the tool then simply shows no progress.
    CreatePipe(state->output.Receive(), child_output.Receive(), &attributes, 0);
    DuplicateHandle(GetCurrentProcess(), child_output.Get(), GetCurrentProcess(),
                    child_error.Receive(), 0, TRUE, DUPLICATE_SAME_ACCESS);
    CreatePipe(child_input.Receive(), state->input.Receive(), &attributes, 0);
    startup.hStdOutput = child_output.Get();
    startup.hStdError = child_error.Get();
    startup.hStdInput = child_input.Get();
  }

  // CreateProcessW may write into the command line: give it a copy.
  std::vector<wchar_t> buffer(command_line.begin(), command_line.end());
  buffer.push_back(L'\0');

  // Created suspended, so that it is in its job before it can start anything.
  PROCESS_INFORMATION created{};
  const BOOL ok =
      CreateProcessW(tool_path.c_str(), buffer.data(), nullptr, nullptr, TRUE,
                     IDLE_PRIORITY_CLASS | CREATE_SUSPENDED, nullptr, nullptr, &startup, &created);
  const DWORD error = GetLastError();
  child_output.Reset();
  child_error.Reset();
  child_input.Reset();
  if (!ok) {
    state.reset();
    SetLastError(error);
    return sys::t_SystemError(error != 0 ? error : ERROR_GEN_FAILURE);
  }
  state->process = t_Handle(created.hProcess);
  state->thread = t_Handle(created.hThread);
  state->process_id = created.dwProcessId;
  state->thread_id = created.dwThreadId;
  state->job = MakeKillingJob();
  if (state->job && !AssignProcessToJobObject(state->job.Get(), state->process.Get())) {
    state->job.Reset();
  }
  ResumeThread(state->thread.Get());
  state_.reset(state.release());
  return sys::kSuccess;
}

uint32_t t_ChildProcess::ProcessId() const { return state_ ? state_->process_id : 0; }

t_WaitResult t_ChildProcess::Poll() {
  if (!state_) return t_WaitResult::Failed;
  switch (WaitForSingleObject(state_->process.Get(), 0)) {
    case WAIT_TIMEOUT:
      return t_WaitResult::Running;
    case WAIT_OBJECT_0:
      return t_WaitResult::Signalled;
    default:
      return t_WaitResult::Failed;
  }
}

uint32_t t_ChildProcess::Collect() {
  if (!state_) return 0;
  DWORD exit_code = 0;
  if (!GetExitCodeProcess(state_->process.Get(), &exit_code)) exit_code = 0;
  // Closing the job ends whatever the tool left running; the pipe goes with
  // any output still in it.
  state_.reset();
  return exit_code;
}

void t_ChildProcess::Terminate() {
  if (!state_) return;
  TerminateProcess(state_->process.Get(), 0);
  if (state_->job) TerminateJobObject(state_->job.Get(), 0);
  WaitForSingleObject(state_->process.Get(), kTerminateWaitMs);
}

t_WakeReason t_ChildProcess::Wait(std::chrono::milliseconds timeout, bool watch_output,
                                  const t_WakeSource* wake) {
  t_ChildProcess* self = this;
  return WaitAny(&self, 1, timeout, watch_output, wake);
}

// One WaitAny: the tools it waits on and the handles it waits for.
struct t_ChildProcess::t_Wait {
  t_Wait(t_ChildProcess* const* children, size_t count, bool watch_output, const t_WakeSource* wake);
  // Whether a watched pipe holds bytes now.
  bool AnyOutput() const;

  std::vector<t_ChildProcess*> tools;
  // The wake event first, so that a notification wins when several are
  // signalled; then each tool's process.
  std::vector<HANDLE> handles;
  bool has_wake = false;
  bool output = false;  // some tool's pipe is watched
};

t_ChildProcess::t_Wait::t_Wait(t_ChildProcess* const* children, size_t count, bool watch_output,
                               const t_WakeSource* wake) {
  for (size_t i = 0; i < count && tools.size() < MAXIMUM_WAIT_OBJECTS - 1; ++i) {
    if (children[i] != nullptr && children[i]->state_) tools.push_back(children[i]);
  }
  if (tools.empty()) return;
  has_wake = wake != nullptr && wake->Waitable() != 0;
  if (has_wake) handles.push_back(reinterpret_cast<HANDLE>(wake->Waitable()));
  for (t_ChildProcess* tool : tools) {
    handles.push_back(tool->state_->process.Get());
    output |= watch_output && static_cast<bool>(tool->state_->output);
  }
}

bool t_ChildProcess::t_Wait::AnyOutput() const {
  if (!output) return false;
  for (t_ChildProcess* tool : tools) {
    if (tool->Available() > 0) return true;
  }
  return false;
}

t_WakeReason t_ChildProcess::WaitAny(t_ChildProcess* const* children, size_t count,
                                     std::chrono::milliseconds timeout, bool watch_output,
                                     const t_WakeSource* wake) {
  // An anonymous pipe cannot be waited on: while output is watched the wait
  // looks at the pipes between slices of this length.
  constexpr long long kOutputLookMs = 100;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const t_Wait wait(children, count, watch_output, wake);
  if (wait.tools.empty()) return t_WakeReason::Failed;
  const std::vector<HANDLE>& handles = wait.handles;
  const DWORD first_tool = wait.has_wake ? 1 : 0;
  for (;;) {
    if (wait.AnyOutput()) return t_WakeReason::Output;
    long long left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                         .count();
    left = std::max(0LL, std::min<long long>(left, INFINITE - 1));
    const long long slice = wait.output ? std::min(left, kOutputLookMs) : left;
    const DWORD result = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE,
                                                static_cast<DWORD>(slice));
    if (wait.has_wake && WaitForSingleObject(handles[0], 0) == WAIT_OBJECT_0) return t_WakeReason::Notified;
    if (result >= WAIT_OBJECT_0 + first_tool && result < WAIT_OBJECT_0 + handles.size()) return t_WakeReason::Ended;
    if (result != WAIT_TIMEOUT) return t_WakeReason::Failed;
    if (slice == left) return wait.AnyOutput() ? t_WakeReason::Output : t_WakeReason::TimedOut;
  }
}

void SetProcessDescriptorsForTesting(bool) {}

size_t t_ChildProcess::Available() {
  if (!state_ || !state_->output) return 0;
  DWORD available = 0;
  if (!PeekNamedPipe(state_->output.Get(), nullptr, 0, nullptr, &available, nullptr)) return 0;
  return available;
}

size_t t_ChildProcess::Read(char* buffer, size_t count) {
  if (!state_ || !state_->output || count == 0) return 0;
  DWORD read = 0;
  if (!ReadFile(state_->output.Get(), buffer, static_cast<DWORD>(count), &read, nullptr)) return 0;
  return read;
}

void t_ChildProcess::Suspend(bool suspend) {
  if (!state_) return;
  const DWORD process_id = state_->process_id;
  const t_FileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));  // INVALID_HANDLE_VALUE on failure
  if (!snapshot) return;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot.Get(), &entry); more;
       more = Thread32Next(snapshot.Get(), &entry)) {
    if (entry.th32OwnerProcessID != process_id) continue;
    t_Handle thread(OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID));
    if (!thread) continue;
    if (suspend) {
      SuspendThread(thread.Get());
    } else {
      ResumeThread(thread.Get());
    }
  }
}

}  // namespace mox::process
