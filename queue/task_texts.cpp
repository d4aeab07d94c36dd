#include "queue/task_texts.h"

#include "pipeline/task.h"
#include "sys/clock.h"
#include "texts/texts.h"

namespace {

constexpr uint32_t kSourceLabel = 122;
constexpr uint32_t kResultLabel = 123;
constexpr uint32_t kStartedLabel = 124;
constexpr uint32_t kFinishedLabel = 125;
constexpr uint32_t kStageLabel = 126;
constexpr uint32_t kErrorLabel = 127;

std::wstring Text(uint32_t id) {
  const wchar_t* text = ResourceText(id);
  return text ? text : L"";
}

void AddLine(std::wstring& tip, uint32_t label, const std::wstring& value) {
  if (!tip.empty()) tip += L'\n';
  tip += Text(label) + value;
}

std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

}  // namespace

std::wstring StatusText(const t_Task& task) {
  std::wstring text = Text(text_id::kStatePending + task.state);
  if (task.state == Paused || task.state == Processing || task.state == Error)
    text += L" ( " + std::to_wstring(task.progress) + L"% )";
  return text;
}

std::wstring InfoTipText(const t_Task& task) {
  std::wstring tip;
  AddLine(tip, kSourceLabel, Quoted(task.source_path));
  switch (task.state) {
    case Paused:
    case Processing:
      AddLine(tip, kStartedLabel, mox::sys::FormatLocalTime(task.started));
      AddLine(tip, kStageLabel, task.stage_text);
      break;
    case Done:
      AddLine(tip, kResultLabel, Quoted(task.result_path));
      AddLine(tip, kStartedLabel, mox::sys::FormatLocalTime(task.started));
      AddLine(tip, kFinishedLabel, mox::sys::FormatLocalTime(task.finished));
      break;
    case Error:
      // A failed task's stage text is its error text.
      AddLine(tip, kStartedLabel, mox::sys::FormatLocalTime(task.started));
      AddLine(tip, kFinishedLabel, mox::sys::FormatLocalTime(task.finished));
      AddLine(tip, kErrorLabel, task.stage_text);
      break;
    default:
      break;
  }
  return tip;
}
