// SPDX-License-Identifier: GPL-2.0-or-later
#include "pipeline/pipeline.h"

#include <thread>
#include <vector>

#include "pipeline/task.h"
#include "sys/clock.h"
#include "sys/paths.h"
#include "sys/text.h"

t_Pipeline::t_Pipeline(t_PipelineContext context) : context_(std::move(context)) { stage_handler = first_stage; }

// Abort may leave the workspace waiting for its delayed removal, and no tick will come to finish
// it, so FinishRelease does it here. The order matters: FinishRelease does nothing while a task is
// still held.
t_Pipeline::~t_Pipeline() {
  Abort();
  FinishRelease();
}

// The task is looked up by serial at each call because tasks move as the queue changes; do not
// keep the pointer. Null when no task is held or the lookup finds none.
t_Task* t_Pipeline::ActiveTask() const {
  return task_serial_ != 0 && context_.find_task ? context_.find_task(task_serial_) : nullptr;
}

void t_Pipeline::RunStage() {
  if (Idle()) return;
  // Copied first: the handler may store its successor while it runs.
  const t_Stage stage = stage_handler;
  stage(*this);
  // The sound's road beside the chain, when it runs and the task goes on.
  if (task_serial_ != 0) StepSound();
}

void t_Pipeline::Fail(t_TaskError code, uint32_t detail, const std::wstring& path, const std::wstring& what) {
  if (on_sound_road_) {
    // Kept for JoinSound: the video goes on to its end first.
    sound_ = t_Sound::Failed;
    sound_failure_ = {code, detail, path, what};
    return;
  }
  if (t_Task* task = ActiveTask()) {
    task->state = t_TaskState::Error;
    task->error_code = code;
    task->error_detail = detail;
    task->error_path = path;
    task->error_found = what;
    task->finished = mox::sys::NowSeconds();
  }
  Reset();
}

void t_Pipeline::Complete() {
  // The result path has to be copied to the task now, since Reset clears it.
  if (t_Task* task = ActiveTask()) {
    task->result_path = result_path;
    task->state = t_TaskState::Done;
    task->progress = 100;
    task->finished = mox::sys::NowSeconds();
  }
  Reset();
}

void t_Pipeline::Reset() {
  for (std::wstring* path : {&source_link, &avi_link, &script_link, &stats_file, &video_file, &wav_file,
                             &aac_file, &final_file, &result_path}) {
    path->clear();
  }
  output_tail.clear();
  StopSound();
  task_serial_ = 0;
  pass_counter = 0;
  frame_limit = 0;
  tools_ready = false;
  holds_encoder_ = false;
  waits_for_encoder_ = false;
  if (workspace.empty() || reset_wait.count() <= 0) return RemoveWorkspace();
  release_at_ = std::chrono::steady_clock::now() + reset_wait;
  SetNextStage(&t_Pipeline::ReleaseWorkspace);
}

// Until the time has come no successor is set, so this stage stays the current one.
void t_Pipeline::ReleaseWorkspace() {
  if (std::chrono::steady_clock::now() < release_at_) return;  // stepped again at the next tick
  RemoveWorkspace();
}

// Blocks the calling thread for what remains of the wait; a time already past costs nothing.
void t_Pipeline::FinishRelease() {
  if (task_serial_ != 0 || workspace.empty()) return;
  std::this_thread::sleep_until(release_at_);
  RemoveWorkspace();
}

void t_Pipeline::RemoveWorkspace() {
  if (!workspace.empty()) {
    // Best effort: a folder that cannot go is found and removed by the next
    // run in it.
    mox::sys::IgnoreFailure(workspace_lock.RemoveFolderAndRelease(workspace, context_.use_file_operation));
    // Forgotten even when the removal failed, so a later call does not try the same folder again.
    workspace.clear();
  }
  // Released also when there was no workspace, so that every way back to the first stage leaves
  // the lock free.
  workspace_lock.Release();
  stage_handler = first_stage;
  ++stage_serial;
}

void t_Pipeline::Abort() {
  // The tool is ended and collected before Reset, as it could otherwise still be using files in
  // the workspace about to be removed.
  if (task_serial_ != 0 && child.Exists()) {
    child.Terminate();
    child.Collect();
  }
  // A pipeline that is already idle has nothing to reset; one that is
  // releasing a workspace goes on with it.
  if (task_serial_ != 0) Reset();
}

mox::sys::t_SystemError t_Pipeline::Launch(const std::wstring& tool_path, const std::wstring& command,
                                           bool capture) {
  const t_Task* task = ActiveTask();
  const bool console = task != nullptr && task->Preset().console;
  output_tail.clear();
  return child.Launch(tool_path, command, capture && !console, console);
}

uint32_t t_Pipeline::Collect() { return child.Collect(); }

bool t_Pipeline::ReadProgress(int32_t& percentage, std::wstring& line) {
  const t_Task* task = ActiveTask();
  if (task == nullptr || task->Preset().console) return false;
  // While paused the output is left unread, to be picked up by a read after the queue resumes.
  if (context_.paused && context_.paused()) return false;
  const size_t available = child.Available();
  if (available == 0) return false;
  // One byte more than is read, left zero, ends the text: 100 available bytes make a buffer of
  // 101.
  std::string bytes(available + 1, '\0');
  const size_t read = child.Read(bytes.data(), available);
  KeepOutput(bytes.data(), read);
  return mox::process::ParseProgress(bytes.data(), read, percentage, line);
}

void t_Pipeline::KeepOutput(const char* bytes, size_t count) {
  // A block that fills the limit by itself replaces the tail. Otherwise it is appended and the
  // oldest bytes go: with a limit of 10, a tail of 8 and 5 new bytes, the first 3 are dropped.
  if (count >= kOutputTailBytes) {
    output_tail.assign(bytes + count - kOutputTailBytes, kOutputTailBytes);
    return;
  }
  output_tail.append(bytes, count);
  if (output_tail.size() > kOutputTailBytes) output_tail.erase(0, output_tail.size() - kOutputTailBytes);
}

void t_Pipeline::DrainOutput() {
  // Bounded: a tool that has ended writes nothing more, yet a process it
  // left behind still might until Collect ends it.
  for (int round = 0; round < 16; ++round) {
    const size_t available = child.Available();
    if (available == 0) return;
    std::string bytes(available, '\0');
    const size_t read = child.Read(bytes.data(), available);
    // Nothing read despite bytes being announced ends the draining rather than using up the
    // rounds.
    if (read == 0) return;
    KeepOutput(bytes.data(), read);
  }
}

t_Pipeline::t_ToolStep t_Pipeline::PollTool(uint32_t& exit_code) {
  if (!child.Exists()) return t_ToolStep::NotStarted;
  const mox::process::t_WaitResult wait = child.Poll();
  if (wait == mox::process::t_WaitResult::Running) return t_ToolStep::Running;
  DrainOutput();  // the tool's last words, which Collect would throw away
  exit_code = Collect();
  return wait == mox::process::t_WaitResult::Signalled && exit_code == 0 ? t_ToolStep::Succeeded
                                                                         : t_ToolStep::Failed;
}

// A carriage return ends a line too, so each rewrite of a progress line counts as one. Blank lines
// are dropped, among them the empty piece inside "\r\n": "a\r\nb\n\nc" with a count of 2 gives b
// and c.
std::wstring t_Pipeline::LastLines(const std::string& output, size_t count) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= output.size()) {
    size_t end = output.find_first_of("\r\n", start);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(start, end - start);
    if (line.find_first_not_of(" \t") != std::string::npos) lines.push_back(line);
    start = end + 1;
  }
  std::wstring joined;
  // With no more lines than asked for it starts at 0, as the unsigned subtraction would wrap.
  for (size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) {
    if (!joined.empty()) joined += L'\n';
    joined += mox::sys::FromUtf8(lines[i]);
  }
  return joined;
}

void t_Pipeline::SuspendChild(bool suspend) {
  for (mox::process::t_ChildProcess* tool : {&child, &sound_child}) {
    if (tool->Exists()) tool->Suspend(suspend);
  }
}

void t_Pipeline::EnterStage(t_TaskStage stage) {
  // Beside the encoder, the task's stage stays the video's.
  if (on_sound_road_) return;
  t_Task& task = *ActiveTask();
  task.stage = stage;
  task.pass = 0;
  task.pass_count = 0;
  task.tool_status.clear();
}
