#include "pipeline/pipeline.h"

#include <thread>
#include <vector>

#include "pipeline/engine.h"
#include "pipeline/task.h"
#include "sys/clock.h"
#include "sys/paths.h"
#include "sys/text.h"

t_Pipeline::t_Pipeline(t_Engine& owner) : owner_(owner) { stage_handler = first_stage; }

t_Pipeline::~t_Pipeline() { Abort(); }

void t_Pipeline::RunStage() {
  if (active_task == nullptr) return;
  // Copied first: the handler may store its successor while it runs.
  const t_Stage stage = stage_handler;
  stage(*this);
}

void t_Pipeline::Fail(uint8_t code, uint32_t detail, const std::wstring& path, const std::wstring& what) {
  if (active_task != nullptr) {
    active_task->state = t_TaskState::Error;
    active_task->error_code = code;
    active_task->error_detail = detail;
    active_task->error_path = path;
    active_task->error_found = what;
    active_task->finished = mox::sys::NowSeconds();
  }
  Reset();
}

void t_Pipeline::Complete() {
  if (active_task != nullptr) {
    active_task->result_path = result_path;
    active_task->state = t_TaskState::Done;
    active_task->progress = 100;
    active_task->finished = mox::sys::NowSeconds();
  }
  Reset();
}

void t_Pipeline::Reset() {
  if (reset_wait.count() > 0) std::this_thread::sleep_for(reset_wait);
  if (!workspace.empty()) {
    workspace_lock.RemoveFolderAndRelease(workspace, owner_.windows7_or_later);  // best effort
    workspace.clear();
  }
  workspace_lock.Release();
  for (std::wstring* path : {&source_link, &avi_link, &script_link, &stats_file, &video_file, &wav_file,
                             &aac_file, &final_file, &result_path}) {
    path->clear();
  }
  output_tail.clear();
  active_task = nullptr;
  pass_counter = 0;
  frame_limit = 0;
  tools_ready = false;
  stage_handler = first_stage;
  ++stage_serial;
}

void t_Pipeline::Abort() {
  if (active_task != nullptr && child.Exists()) {
    child.Terminate();
    child.Collect();
  }
  // A pipeline that is already idle has nothing to reset (and need not wait).
  if (active_task != nullptr || !workspace.empty()) Reset();
}

bool t_Pipeline::Launch(const std::wstring& tool_path, const std::wstring& command, bool capture) {
  const bool console = active_task != nullptr && active_task->Preset().console;
  output_tail.clear();
  return child.Launch(tool_path, command, capture && !console, console);
}

uint32_t t_Pipeline::Collect() { return child.Collect(); }

bool t_Pipeline::ReadProgress(int32_t& percentage, std::wstring& line) {
  if (active_task == nullptr || active_task->Preset().console) return false;
  if (owner_.paused) return false;
  const size_t available = child.Available();
  if (available == 0) return false;
  std::string bytes(available + 1, '\0');
  const size_t read = child.Read(bytes.data(), available);
  KeepOutput(bytes.data(), read);
  return mox::process::ParseProgress(bytes.data(), read, percentage, line);
}

void t_Pipeline::KeepOutput(const char* bytes, size_t count) {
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
    if (read == 0) return;
    KeepOutput(bytes.data(), read);
  }
}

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
  for (size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) {
    if (!joined.empty()) joined += L'\n';
    joined += mox::sys::FromUtf8(lines[i]);
  }
  return joined;
}

void t_Pipeline::SuspendChild(bool suspend) { child.Suspend(suspend); }

void t_Pipeline::EnterStage(t_TaskStage stage) {
  active_task->stage = stage;
  active_task->pass = 0;
  active_task->pass_count = 0;
  active_task->tool_status.clear();
}
