#include "cli/progress_view.h"

#include <algorithm>

#include "cli/console.h"
#include "pipeline/engine.h"

namespace {

constexpr size_t kBarWidth = 24;

// The first line of a stage text ("Encoding video, pass 1/2") and the rest
// (the encoder's own status line).
std::wstring FirstLine(const std::wstring& text) { return text.substr(0, text.find(L'\n')); }
std::wstring RestOfText(const std::wstring& text) {
  const size_t end = text.find(L'\n');
  return end == std::wstring::npos ? std::wstring() : text.substr(end + 1);
}

std::wstring Bar(unsigned progress) {
  const size_t filled = kBarWidth * (progress > 100 ? 100 : progress) / 100;
  return L"[" + std::wstring(filled, L'#') + std::wstring(kBarWidth - filled, L'-') + L"]";
}

}  // namespace

t_ProgressView::t_ProgressView(t_Engine& engine, bool terminal) : engine_(engine), terminal_(terminal) {}

std::wstring t_ProgressView::Label(size_t index) const {
  const t_Task& task = engine_.tasks[index];
  return L"[" + std::to_wstring(index + 1) + L"/" + std::to_wstring(engine_.tasks.size()) + L"] " +
         task.output_name + L".mp4";
}

void t_ProgressView::Finished(size_t index) {
  const t_Task& task = engine_.tasks[index];
  std::wstring line = Label(index) + (task.state == Done ? L": done" : L": error: " + task.stage_text);
  if (terminal_) line = L"\r\x1b[K" + line;
  cli::Print(line + L"\n");
  bar_drawn_ = false;
  if (!task.audio_left_out.empty())
    cli::PrintError(L"kivra-encoder-cli: warning: " + Label(index) + L": sound left out: " + task.audio_left_out +
                    L"\n");
  if (!task.tool_output.empty()) {
    std::wstring lines = L"kivra-encoder-cli: " + Label(index) + L": the encoder's last lines:\n";
    size_t start = 0;
    while (start <= task.tool_output.size()) {
      const size_t end = std::min(task.tool_output.find(L'\n', start), task.tool_output.size());
      lines += L"  " + task.tool_output.substr(start, end - start) + L"\n";
      start = end + 1;
    }
    cli::PrintError(lines);
  }
}

void t_ProgressView::Update() {
  // Tasks that have ended since the last tick.
  reported_.resize(engine_.tasks.size(), false);
  for (size_t i = 0; i < engine_.tasks.size(); ++i) {
    const uint8_t state = engine_.tasks[i].state;
    if ((state == Done || state == Error) && !reported_[i]) {
      reported_[i] = true;
      Finished(i);
    }
  }
  const t_Task* task = engine_.ActiveTask();
  if (task == nullptr || task->state == Pending) return;
  const size_t index = engine_.active_index;
  const std::wstring stage = FirstLine(task->stage_text);
  if (terminal_) {
    std::wstring line = L"\r\x1b[K" + Label(index) + L"  " + Bar(task->progress) + L" " +
                        std::to_wstring(task->progress) + L"%  " + stage;
    const std::wstring detail = RestOfText(task->stage_text);
    if (!detail.empty()) line += L"  " + detail.substr(0, 60);
    cli::Print(line);
    bar_drawn_ = true;
  } else if (index != shown_index_ || stage != shown_stage_) {
    cli::Print(Label(index) + L": " + stage + L"\n");
  }
  shown_index_ = index;
  shown_stage_ = stage;
}

void t_ProgressView::Interrupted() {
  if (bar_drawn_) cli::Print(L"\n");
  cli::PrintError(L"kivra-encoder-cli: interrupted; the running task was stopped and its working folder removed\n");
}

void t_ProgressView::Summary() {
  Update();
  size_t done = 0;
  for (const t_Task& task : engine_.tasks) {
    if (task.state == Done) ++done;
  }
  cli::Print(std::to_wstring(done) + L" of " + std::to_wstring(engine_.tasks.size()) + L" tasks done\n");
  for (const t_Task& task : engine_.tasks) {
    if (task.state == Done) cli::Print(L"  " + task.result_path + L"\n");
  }
}
