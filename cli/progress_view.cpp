#include "cli/progress_view.h"

#include <algorithm>

#include "cli/console.h"
#include "cli/escape.h"
#include "cli/live_line.h"
#include "queue/task_texts.h"
#include "sys/error_text.h"

namespace {

// What the program was doing when the task failed, by the error code; the
// failing step's path tells a source link from the result's place.
std::wstring FailedStep(const t_Task& task) {
  switch (task.error_code) {
    case kUnpackToolsFailed: return L"writing the tools into the working folder";
    case kSourcePathProblem: return L"checking the names of the clip and its result";
    case kUnsupportedFileType: return L"reading the clip's video";
    case kHardLinkFailed:
      return task.error_path == task.source_path ? L"linking the clip into the working folder"
                                                 : L"putting the result in place";
    case kDeleteTempFolderFailed: return L"removing a working folder left by an earlier run";
    case kCreateTempFolderFailed: return L"creating the working folder";
    case kMakeAvisStartFailed: return L"starting makeAVIS";
    case kMakeAvisFailed: return L"wrapping the script";
    case kX264StartFailed: return L"starting the encoder";
    case kX264Failed: return L"encoding the video";
    case kResultIncomplete: return L"checking the finished file";
    default: return std::wstring();
  }
}

// Whether the task's error detail is the system's error code (else it is a
// tool's exit code, or there is none).
bool DetailIsSystemError(uint8_t code) {
  return code != kMakeAvisFailed && code != kX264Failed && code != kUnsupportedFileType &&
         code != kResultIncomplete;
}

}  // namespace

t_ProgressView::t_ProgressView(t_Engine& engine, bool terminal) : engine_(engine), terminal_(terminal) {}

void t_ProgressView::TaskChanged(uint64_t /*serial*/) { Update(); }

double t_ProgressView::Seconds(t_Clock::time_point from) const {
  return std::chrono::duration<double>(t_Clock::now() - from).count();
}

std::wstring t_ProgressView::Label(size_t index) const {
  const t_Task& task = engine_.Tasks()[index];
  return L"[" + std::to_wstring(index + 1) + L"/" + std::to_wstring(engine_.Tasks().size()) + L"] " +
         cli::EscapePath(task.output_name + L".mp4");
}

void t_ProgressView::Finished(size_t index) {
  const t_Task& task = engine_.Tasks()[index];
  const double seconds = Seconds(task_start_);
  task_start_ = t_Clock::now();
  finished_seconds_ += seconds;
  ++finished_count_;
  const std::wstring took = FormatDuration(seconds);
  std::wstring line = Label(index) + (task.state == t_TaskState::Done
                                           ? L": done in " + took
                                           : L": error: " + cli::EscapeText(ErrorText(task)) + L" (after " + took + L")");
  if (terminal_) line = L"\r\x1b[K" + line;
  cli::Print(line + L"\n");
  bar_drawn_ = false;
  for (const std::wstring& note : TaskNotes(task))
    cli::PrintError(L"kivra-encoder-cli: warning: " + Label(index) + L": " + cli::EscapeText(note) + L"\n");
  if (task.state == t_TaskState::Error && task.error_code != 0) {
    // The step, the path it concerned and the system's own words.
    std::wstring why = L"kivra-encoder-cli: " + Label(index) + L": " + FailedStep(task);
    if (!task.error_path.empty()) why += L" " + cli::EscapePath(task.error_path);
    if (task.error_detail != 0 && DetailIsSystemError(task.error_code))
      why += L": " + cli::EscapeText(mox::sys::SystemErrorText(task.error_detail));
    cli::PrintError(why + L"\n");
  }
  if (!task.tool_output.empty()) {
    const wchar_t* whose = task.error_code == kMakeAvisFailed ? L"makeAVIS's" : L"the encoder's";
    std::wstring lines = L"kivra-encoder-cli: " + Label(index) + L": " + whose + L" last lines:\n";
    size_t start = 0;
    while (start <= task.tool_output.size()) {
      const size_t end = std::min(task.tool_output.find(L'\n', start), task.tool_output.size());
      lines += L"  " + cli::EscapeText(task.tool_output.substr(start, end - start)) + L"\n";
      start = end + 1;
    }
    cli::PrintError(lines);
  }
}

void t_ProgressView::DrawLiveLine(size_t index) {
  const t_Task& task = engine_.Tasks()[index];
  t_LiveLineParts parts;
  parts.label = Label(index);
  parts.progress = task.progress;
  parts.stage = StageText(task);
  parts.detail = task.tool_status;
  const double elapsed = Seconds(task_start_);
  parts.elapsed = FormatClock(static_cast<int64_t>(elapsed));
  const int64_t left = EstimateLeft(elapsed, task.progress);
  if (left >= 0) {
    parts.task_left = FormatClock(left);
    // The tasks still waiting are taken to last as long as those done so far
    // did on average, or else as long as this one is heading for.
    size_t waiting = 0;
    for (size_t i = index + 1; i < engine_.Tasks().size(); ++i) {
      if (engine_.Tasks()[i].state == t_TaskState::Pending) ++waiting;
    }
    const double each = finished_count_ > 0 ? finished_seconds_ / static_cast<double>(finished_count_)
                                            : elapsed + static_cast<double>(left);
    if (waiting > 0) parts.queue_left = FormatClock(left + static_cast<int64_t>(each * static_cast<double>(waiting)));
  }
  cli::Print(L"\r\x1b[K" + ComposeLiveLine(parts, columns_));
  bar_drawn_ = true;
}

void t_ProgressView::Update() {
  // Tasks that have ended since the last call.
  reported_.resize(engine_.Tasks().size(), false);
  for (size_t i = 0; i < engine_.Tasks().size(); ++i) {
    const t_TaskState state = engine_.Tasks()[i].state;
    if ((state == t_TaskState::Done || state == t_TaskState::Error) && !reported_[i]) {
      reported_[i] = true;
      Finished(i);
    }
  }
  // The running task's line (a task picked and not yet prepared has none).
  for (const uint64_t serial : engine_.RunningSerials()) {
    const size_t index = engine_.IndexOf(serial);
    if (index >= engine_.Tasks().size() || engine_.Tasks()[index].state == t_TaskState::Pending) continue;
    const std::wstring stage = StageText(engine_.Tasks()[index]);
    if (terminal_) {
      DrawLiveLine(index);
    } else if (index != shown_index_ || stage != shown_stage_) {
      cli::Print(Label(index) + L": " + cli::EscapeText(stage) + L"\n");
    }
    shown_index_ = index;
    shown_stage_ = stage;
  }
}

void t_ProgressView::SetColumns(size_t columns) {
  columns_ = columns;
  if (bar_drawn_) Update();
}

void t_ProgressView::Paused() {
  if (bar_drawn_) cli::Print(L"\n");
  bar_drawn_ = false;
  cli::PrintError(L"kivra-encoder-cli: paused; the running tool is frozen until the program is continued\n");
}

void t_ProgressView::Interrupted() {
  if (bar_drawn_) cli::Print(L"\n");
  cli::PrintError(L"kivra-encoder-cli: interrupted; the running task was stopped and its working folder removed\n");
}

void t_ProgressView::Summary() {
  Update();
  size_t done = 0;
  for (const t_Task& task : engine_.Tasks()) {
    if (task.state == t_TaskState::Done) ++done;
  }
  cli::Print(std::to_wstring(done) + L" of " + std::to_wstring(engine_.Tasks().size()) + L" tasks done\n");
  for (const t_Task& task : engine_.Tasks()) {
    if (task.state == t_TaskState::Done) cli::Print(L"  " + cli::EscapePath(task.result_path) + L"\n");
  }
}
