// SPDX-License-Identifier: GPL-2.0-or-later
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
    case t_TaskError::UnpackToolsFailed: return L"writing the tools into the working folder";
    case t_TaskError::SourcePathProblem: return L"checking the names of the clip and its result";
    case t_TaskError::UnsupportedFileType: return L"reading the clip's video";
    case t_TaskError::HardLinkFailed:
      return task.error_path == task.source_path ? L"linking the clip into the working folder"
                                                 : L"putting the result in place";
    case t_TaskError::DeleteTempFolderFailed: return L"removing a working folder left by an earlier run";
    case t_TaskError::CreateTempFolderFailed: return L"creating the working folder";
    case t_TaskError::MakeAvisStartFailed: return L"starting makeAVIS";
    case t_TaskError::MakeAvisFailed: return L"wrapping the script";
    case t_TaskError::X264StartFailed: return L"starting the encoder";
    case t_TaskError::X264Failed: return L"encoding the video";
    case t_TaskError::ResultIncomplete: return L"checking the finished file";
    case t_TaskError::CopyResultFailed: return L"copying the result beside its clip";
    case t_TaskError::AudioFailed: return L"making the sound";
    case t_TaskError::SourceUnreadable: return L"reading the clip";
    case t_TaskError::ResultIsFolder: return L"putting the result in place";
    default: return std::wstring();
  }
}

// Whether the task's error detail is the system's error code (else it is a
// tool's exit code, or there is none).
bool DetailIsSystemError(t_TaskError code) {
  // A code not listed here counts as carrying a system error, so a new code whose detail is a
  // tool's exit code has to be added, or Finished would print an unrelated system message for it.
  return code != t_TaskError::MakeAvisFailed && code != t_TaskError::X264Failed &&
         code != t_TaskError::UnsupportedFileType && code != t_TaskError::ResultIncomplete;
}

}  // namespace

t_ProgressView::t_ProgressView(bool terminal) : terminal_(terminal) {}

// Keeps only a pointer, so the engine must outlive the view's use of it. Resetting last_end_ keeps
// the time between construction and this call out of the first task's duration.
void t_ProgressView::Show(const t_Engine& engine) {
  engine_ = &engine;
  last_end_ = t_Clock::now();
}

// The serial is not needed: Update compares the whole queue with what was shown before, so one
// call also catches up on other tasks that changed.
void t_ProgressView::TaskChanged(uint64_t /*serial*/) { Update(); }

double t_ProgressView::Seconds(t_Clock::time_point from) const {
  return std::chrono::duration<double>(t_Clock::now() - from).count();
}

// The fallback serves a task that ended before Update ever saw it at work; its time then counts
// from the previous end.
t_ProgressView::t_Clock::time_point t_ProgressView::StartOf(uint64_t serial) const {
  const auto found = started_.find(serial);
  return found != started_.end() ? found->second : last_end_;
}

// The name is escaped here, so callers append the label as it is and escape only the other texts
// they add.
std::wstring t_ProgressView::Label(const t_Task& task) const {
  const std::wstring place = std::to_wstring(engine_->IndexOf(task.serial) + 1);
  return L"[" + place + L"/" + std::to_wstring(engine_->Tasks().size()) + L"] " +
         cli::EscapePath(ResultNameOf(task));
}

void t_ProgressView::Finished(const t_Task& task) {
  // The start must be read before last_end_ moves and the started_ entry goes, since StartOf
  // relies on both.
  const double seconds = Seconds(StartOf(task.serial));
  last_end_ = t_Clock::now();
  started_.erase(task.serial);
  shown_stage_.erase(task.serial);
  const bool passed_over = task.state == t_TaskState::Done && task.stage == t_TaskStage::AlreadyDone;
  // A task passed over says nothing about how long the others take.
  if (!passed_over) {
    finished_seconds_ += seconds;
    ++finished_count_;
  }
  const std::wstring took = FormatDuration(seconds);
  std::wstring line = Label(task);
  if (passed_over) {
    line += L": already done";
  } else if (task.state == t_TaskState::Done) {
    line += L": done in " + took;
  } else {
    line += L": error: " + cli::EscapeText(ErrorText(task)) + L" (after " + took + L")";
  }
  // The live area goes first so that the report takes its place; Update draws the remaining tasks'
  // lines below it afterwards.
  if (terminal_) EraseLiveArea();
  cli::Print(line + L"\n");
  for (const std::wstring& note : TaskNotes(task))
    cli::PrintError(L"kivra-encoder-cli: warning: " + Label(task) + L": " + cli::EscapeText(note) + L"\n");
  if (task.state == t_TaskState::Error && task.error_code != t_TaskError::None) {
    // The step, the path it concerned and the system's own words.
    std::wstring why = L"kivra-encoder-cli: " + Label(task) + L": " + FailedStep(task);
    if (!task.error_path.empty()) why += L" " + cli::EscapePath(task.error_path);
    if (task.error_detail != 0 && DetailIsSystemError(task.error_code))
      why += L": " + cli::EscapeText(mox::sys::SystemErrorText(mox::sys::t_SystemError(task.error_detail)));
    cli::PrintError(why + L"\n");
  }
  if (!task.tool_output.empty()) {
    const wchar_t* whose = task.error_code == t_TaskError::MakeAvisFailed ? L"makeAVIS's" : L"the encoder's";
    std::wstring lines = L"kivra-encoder-cli: " + Label(task) + L": " + whose + L" last lines:\n";
    // The output is split before it is escaped, because EscapeText would turn each line break into
    // a visible \n. For "a\nb" the ends are 1 and 3 (a failed find is clipped to the size), and
    // start goes 0, 2, 4, which ends the loop.
    size_t start = 0;
    while (start <= task.tool_output.size()) {
      const size_t end = std::min(task.tool_output.find(L'\n', start), task.tool_output.size());
      lines += L"  " + cli::EscapeText(task.tool_output.substr(start, end - start)) + L"\n";
      start = end + 1;
    }
    cli::PrintError(lines);
  }
}

// With three tasks finished in 90 seconds altogether and two waiting, the result is 30 * 2 = 60.
// Failed tasks count in that average, those passed over do not. each_guess matters only while
// nothing has finished.
double t_ProgressView::WaitingSeconds(double each_guess) const {
  size_t waiting = 0;
  for (const t_Task& task : engine_->Tasks()) {
    if (task.state == t_TaskState::Pending && !engine_->IsRunning(task.serial)) ++waiting;
  }
  // The tasks still waiting are taken to last as long as those done so far
  // did on average, or else as long as the running one is heading for.
  const double each = finished_count_ > 0 ? finished_seconds_ / static_cast<double>(finished_count_) : each_guess;
  return each * static_cast<double>(waiting);
}

std::wstring t_ProgressView::LiveLine(const t_Task& task, bool with_queue_estimate) const {
  t_LiveLineParts parts;
  parts.label = Label(task);
  parts.progress = task.progress;
  parts.stage = StageText(task);
  parts.detail = task.tool_status;
  const double elapsed = Seconds(StartOf(task.serial));
  parts.elapsed = FormatClock(static_cast<int64_t>(elapsed));
  // At 25 % after 30 seconds, 90 are left. While the estimate is -1 both estimate texts stay empty
  // and ComposeLiveLine leaves them out.
  const int64_t left = EstimateLeft(elapsed, task.progress);
  if (left >= 0) {
    parts.task_left = FormatClock(left);
    // Elapsed plus left is the whole time this task is heading for, 120 seconds in the example
    // above. With nothing finished and two tasks waiting that adds 240, so the queue shows 330
    // seconds, "5:30".
    const double waiting = WaitingSeconds(elapsed + static_cast<double>(left));
    if (with_queue_estimate && waiting > 0)
      parts.queue_left = FormatClock(left + static_cast<int64_t>(waiting));
  }
  return ComposeLiveLine(parts, columns_);
}

std::wstring t_ProgressView::QueueLine() const {
  size_t done = 0, failed = 0, running = 0, waiting = 0;
  double running_left = 0;
  double guess = -1;
  bool estimable = true;
  for (const t_Task& task : engine_->Tasks()) {
    if (task.state == t_TaskState::Done) {
      ++done;
    } else if (task.state == t_TaskState::Error) {
      ++failed;
    } else if (engine_->IsRunning(task.serial) && task.state != t_TaskState::Pending) {
      ++running;
      const double elapsed = Seconds(StartOf(task.serial));
      const int64_t left = EstimateLeft(elapsed, task.progress);
      // One running task without an estimate drops the time from the whole line, as the sum would
      // leave its share out.
      if (left < 0) {
        estimable = false;
      } else {
        running_left += static_cast<double>(left);
        // The longest expected total among the running tasks stands in for the waiting ones until
        // a finished task gives an average.
        guess = std::max(guess, elapsed + static_cast<double>(left));
      }
    } else if (task.state == t_TaskState::Pending) {
      ++waiting;
    }
  }
  std::wstring line = L"queue: " + std::to_wstring(done) + L" of " + std::to_wstring(engine_->Tasks().size()) +
                      L" done, " + std::to_wstring(running) + L" running, " + std::to_wstring(waiting) +
                      L" waiting";
  if (failed > 0) line += L", " + std::to_wstring(failed) + L" failed";
  // The work left shared out over the encoders that run at once.
  if (estimable && (finished_count_ > 0 || guess >= 0)) {
    // With 100 and 50 seconds left on two running tasks, one waiting task at 90 and two encoders,
    // this gives 240 / 2 = 120, shown as "2:00". The condition above keeps a guess of -1 from
    // being used.
    const double total = running_left + WaitingSeconds(guess);
    const double each = total / static_cast<double>(engine_->Encoders());
    line += L", about " + FormatClock(static_cast<int64_t>(each)) + L" left";
  }
  // One column stays free, as in ComposeLiveLine. The line holds only ASCII words and digits, so
  // its length equals its columns and it can be cut anywhere.
  const size_t width = (columns_ == 0 ? 80 : columns_) - 1;
  if (line.size() > width) line.resize(width);
  return line;
}

// The cursor rests at the end of the last line drawn. For three lines it goes back to the first
// column, up two rows, and clears to the end of the screen; for one or none, clearing the current
// row is enough.
void t_ProgressView::EraseLiveArea() {
  if (lines_drawn_ > 1) {
    cli::Print(L"\r\x1b[" + std::to_wstring(lines_drawn_ - 1) + L"A\x1b[J");
  } else {
    cli::Print(L"\r\x1b[K");
  }
  lines_drawn_ = 0;
}

// The area is composed in full before the old one is erased, and printed without a final line
// break, so that the cursor stays on its last line, where EraseLiveArea starts counting. With
// several jobs the estimate for the queue moves from the task's line to the queue's own.
void t_ProgressView::DrawLiveArea(const std::vector<const t_Task*>& running) {
  if (running.empty()) return;
  const bool several = engine_->Jobs() > 1;
  std::wstring area;
  size_t lines = 0;
  for (const t_Task* task : running) {
    if (lines > 0) area += L"\n";
    area += LiveLine(*task, !several);
    ++lines;
  }
  if (several) {
    area += L"\n" + QueueLine();
    ++lines;
  }
  EraseLiveArea();
  cli::Print(area);
  lines_drawn_ = lines;
}

// Ended tasks are handled before running ones: Finished moves last_end_, which a task seen for the
// first time then takes as its start when jobs run singly. A start already recorded is kept,
// because emplace does not overwrite.
void t_ProgressView::Update() {
  if (engine_ == nullptr) return;
  // Tasks that have ended since the last call.
  for (const t_Task& task : engine_->Tasks()) {
    // The insert succeeds only the first time, so each end is reported once however often Update
    // runs.
    if ((task.state == t_TaskState::Done || task.state == t_TaskState::Error) && reported_.insert(task.serial).second)
      Finished(task);
  }
  // The running tasks' lines (a task picked and not yet prepared has none).
  std::vector<const t_Task*> running;
  for (const uint64_t serial : engine_->RunningSerials()) {
    const t_Task* task = engine_->Find(serial);
    if (task == nullptr || task->state == t_TaskState::Pending) continue;
    // One task at a time: its time runs from the end of the one before it.
    started_.emplace(serial, engine_->Jobs() > 1 ? t_Clock::now() : last_end_);
    running.push_back(task);
    if (terminal_) continue;
    // Without a terminal nothing can be redrawn, so a line is printed only when the stage text
    // differs from the last one shown for this task.
    const std::wstring stage = StageText(*task);
    const auto shown = shown_stage_.find(serial);
    if (shown == shown_stage_.end() || shown->second != stage) {
      cli::Print(Label(*task) + L": " + cli::EscapeText(stage) + L"\n");
      shown_stage_[serial] = stage;
    }
  }
  if (terminal_) DrawLiveArea(running);
}

void t_ProgressView::SetColumns(size_t columns) {
  columns_ = columns;
  // With no live area on the terminal there is nothing to redraw; the new width is used at the
  // next drawing.
  if (lines_drawn_ > 0) Update();
}

void t_ProgressView::Paused() {
  // The line break leaves the live area readable above the message. With the count at 0, the next
  // drawing starts afresh below instead of moving up over it.
  if (lines_drawn_ > 0) cli::Print(L"\n");
  lines_drawn_ = 0;
  cli::PrintError(L"kivra-encoder-cli: paused; the running tools are frozen until the program is continued\n");
}

void t_ProgressView::Interrupted() {
  if (lines_drawn_ > 0) cli::Print(L"\n");
  lines_drawn_ = 0;
  cli::PrintError(
      L"kivra-encoder-cli: interrupted; the running tasks were stopped and their working folders removed\n");
}

void t_ProgressView::Summary() {
  // Reports tasks that ended since the last notice, so their lines come before the totals. Show
  // must have been called, as the engine is read below.
  Update();
  size_t done = 0;
  for (const t_Task& task : engine_->Tasks()) {
    if (task.state == t_TaskState::Done) ++done;
  }
  cli::Print(std::to_wstring(done) + L" of " + std::to_wstring(engine_->Tasks().size()) + L" tasks done\n");
  for (const t_Task& task : engine_->Tasks()) {
    if (task.state == t_TaskState::Done) cli::Print(L"  " + cli::EscapePath(task.result_path) + L"\n");
  }
}
