// SPDX-License-Identifier: GPL-2.0-or-later
#include "queue/task_texts.h"

#include "pipeline/task.h"
#include "sys/clock.h"
#include "texts/texts.h"

namespace {

using text_id::kErrorLabel;
using text_id::kFinishedLabel;
using text_id::kResultLabel;
using text_id::kSourceLabel;
using text_id::kStageLabel;
using text_id::kStartedLabel;

std::wstring Text(uint32_t id) {
  // A null must not reach the std::wstring constructor, so a missing text becomes an empty one.
  const wchar_t* text = ResourceText(id);
  return text ? text : L"";
}

void AddLine(std::wstring& tip, uint32_t label, const std::wstring& value) {
  // The line feed goes before each line but the first, so the tip neither starts nor ends with an
  // empty line.
  if (!tip.empty()) tip += L'\n';
  tip += Text(label) + value;
}

std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

// `text` with %1 and %2 replaced by the two numbers.
std::wstring WithNumbers(std::wstring text, uint32_t first, uint32_t second) {
  // Each mark is replaced once, at its first place, and a text without it stays as it is. Digits
  // hold no percent sign, so the first number cannot produce a false %2: "%1 of %2" with 14 and 50
  // becomes "14 of 50".
  for (const auto& [mark, number] : {std::pair{L"%1", first}, std::pair{L"%2", second}}) {
    const size_t at = text.find(mark);
    if (at != std::wstring::npos) text.replace(at, 2, std::to_wstring(number));
  }
  return text;
}

}  // namespace

std::wstring StatusText(const t_Task& task) {
  const wchar_t* state = StateText(task.state);
  std::wstring text = state ? state : L"";
  // A pending or done task shows its word alone.
  if (task.state == t_TaskState::Paused || task.state == t_TaskState::Processing ||
      task.state == t_TaskState::Error)
    text += L" ( " + std::to_wstring(task.progress) + L"% )";
  return text;
}

std::wstring InfoTipText(const t_Task& task) {
  std::wstring tip;
  AddLine(tip, kSourceLabel, Quoted(task.source_path));
  switch (task.state) {
    case t_TaskState::Paused:
    case t_TaskState::Processing:
      AddLine(tip, kStartedLabel, mox::sys::FormatLocalTime(task.started));
      // The stage, and on a line of its own what the tool says.
      AddLine(tip, kStageLabel, StageText(task));
      // Added without a label, hence not through AddLine; the check avoids an empty last line.
      if (!task.tool_status.empty()) tip += L'\n' + task.tool_status;
      break;
    case t_TaskState::Done:
      AddLine(tip, kResultLabel, Quoted(task.result_path));
      AddLine(tip, kStartedLabel, mox::sys::FormatLocalTime(task.started));
      AddLine(tip, kFinishedLabel, mox::sys::FormatLocalTime(task.finished));
      // One labelled line for each note, after the times; with no notes the tip ends at the finish
      // time.
      for (const std::wstring& note : TaskNotes(task)) AddLine(tip, text_id::kNoteLabel, note);
      break;
    case t_TaskState::Error:
      AddLine(tip, kStartedLabel, mox::sys::FormatLocalTime(task.started));
      AddLine(tip, kFinishedLabel, mox::sys::FormatLocalTime(task.finished));
      AddLine(tip, kErrorLabel, ErrorText(task));
      // What the failing tool said last, its own reason.
      if (!task.tool_output.empty()) tip += L'\n' + task.tool_output;
      break;
    // A task that has not started shows its source line only.
    case t_TaskState::Pending:
      break;
  }
  return tip;
}

std::vector<std::wstring> TaskNotes(const t_Task& task) {
  std::vector<std::wstring> notes;
  // A nonzero expected count alone brings this note; the two counts are not compared here.
  if (task.frames_expected != 0)
    notes.push_back(WithNumbers(Text(text_id::kClipEndedEarly), task.frames_encoded, task.frames_expected));
  // The reason follows the text directly, so any space or colon between them must come from the
  // text itself.
  if (!task.audio_left_out.empty()) notes.push_back(Text(text_id::kSoundLeftOut) + task.audio_left_out);
  if (!task.workspace_note.empty()) notes.push_back(Text(text_id::kWorkspacePassedOver) + task.workspace_note);
  return notes;
}
