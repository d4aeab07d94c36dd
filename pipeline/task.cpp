// SPDX-License-Identifier: GPL-2.0-or-later
#include "pipeline/task.h"

#include <atomic>

#include "texts/texts.h"
#include "intake/sources.h"
#include "sys/paths.h"

namespace {

// Counting starts at 1, so no task gets the field's default 0. The atomic counter keeps serials
// distinct even when tasks are made on several threads.
uint64_t NextSerial() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

}  // namespace

t_Task::t_Task(const t_Preset& preset, const std::wstring& source)
    : source_path(source), serial(NextSerial()), preset_(preset) {
  // The distance from the last dot to the end must be 4, the dot and three characters: "clip.avi"
  // gives 8 - 4 and passes, "clip.mpeg" gives 9 - 4 and is a path problem. The early return leaves
  // folder and output_name empty.
  const size_t dot = source.rfind(L'.');
  if (dot == std::wstring::npos || source.size() - dot != 4) {
    path_problem = true;
    return;
  }
  // A name that matches neither keeps NotSupported with path_problem still false, so a wrong type
  // and a bad path stay distinguishable.
  if (IsAviName(source)) {
    source_kind = t_SourceKind::AviFile;
  } else if (IsAvsName(source)) {
    source_kind = t_SourceKind::AviSynthScript;
  }
  const size_t separator = source.rfind(mox::sys::kPathSeparator);
#ifdef _WIN32
  // "\\x.avi" and "C\\x.avi" name no folder of a drive.
  const bool no_folder = separator <= 1;
#else
  // "/x.avi" lies in the root folder.
  const bool no_folder = false;
#endif
  // A source without a folder part, or one ending in a separator, gives no folder or no name to
  // build the result path from.
  if (separator == std::wstring::npos || separator + 1 == source.size() || no_folder) {
    path_problem = true;
    return;
  }
  folder = source.substr(0, separator + 1);
  // The dot may stand before the separator ("a.b/c.avi" is fine; "x.y/avi"
  // has no dot in its name, and its name is then taken whole).
  const size_t name_end = dot > separator ? dot : source.size();
  // With the suffix "_fast", "/v/clip.avi" has its separator at 2 and its dot at 7, so 4
  // characters are taken and the name is "clip_fast".
  output_name = source.substr(separator + 1, name_end - separator - 1) + preset.suffix;
}

std::wstring ResultNameOf(const t_Task& task) { return task.output_name + L".mp4"; }

// The folder keeps its trailing separator, so plain joining is enough.
std::wstring ResultPathOf(const t_Task& task) { return task.folder + ResultNameOf(task); }

t_Task t_Task::RetryCopy() const {
  // Everything is copied first and the run's fields are cleared one by one, so a new field that
  // belongs to a run must be reset here too or the retry inherits its old value.
  t_Task copy(*this);
  copy.result_path.clear();
  copy.stage = t_TaskStage::None;
  copy.pass = 0;
  copy.pass_count = 0;
  copy.tool_status.clear();
  copy.audio_left_out.clear();
  copy.workspace_note.clear();
  copy.tool_output.clear();
  copy.error_code = t_TaskError::None;
  copy.error_detail = 0;
  copy.error_path.clear();
  copy.error_found.clear();
  copy.frames_expected = 0;
  copy.frames_encoded = 0;
  copy.state = t_TaskState::Pending;
  copy.progress = 0;
  copy.started = 0;
  copy.finished = 0;
  copy.serial = NextSerial();
  return copy;
}

const wchar_t* StateText(t_TaskState state) {
  // The state's number is the offset from the first text, so the state texts must keep the enum's
  // order.
  return ResourceText(text_id::kStatePending + static_cast<uint32_t>(state));
}

std::wstring StageText(const t_Task& task) {
  uint32_t id = 0;
  switch (task.stage) {
    case t_TaskStage::None: return std::wstring();
    case t_TaskStage::Preparing: id = text_id::kPreparing; break;
    case t_TaskStage::WaitingForOtherEncoder: id = text_id::kWaitingForOtherEncoder; break;
    case t_TaskStage::CreatingScriptWrapper: id = text_id::kCreatingScriptWrapper; break;
    case t_TaskStage::EncodingVideo: id = text_id::kEncodingVideo; break;
    case t_TaskStage::EncodingAudio: id = text_id::kEncodingAudio; break;
    case t_TaskStage::Muxing: id = text_id::kMuxing; break;
    case t_TaskStage::AlreadyDone: id = text_id::kAlreadyDone; break;
    case t_TaskStage::WaitingForEncoder: id = text_id::kWaitingForEncoder; break;
  }
  std::wstring text = ResourceText(id);
  if (task.pass != 0) {
    text += std::wstring(L", ") + ResourceText(text_id::kPass) + L" " + std::to_wstring(task.pass) + L"/" +
            std::to_wstring(task.pass_count);
  }
  return text;
}

std::wstring ErrorText(t_TaskError error, uint32_t detail) {
  // Indexed by the t_TaskError number: a new code needs its text at the same position. Entry 0 is
  // never read, as the range check starts at 1.
  static const wchar_t* const kTexts[] = {
      nullptr,
      L"failed to unpack tools",
      L"problem with source file path",
      L"unsupported file type",
      L"failed to create hard link",
      L"failed to delete temp folder",
      L"failed to create temp folder",
      L"failed to start makeAVIS",
      L"makeAVIS returned an error",
      L"failed to start x264",
      L"x264 returned an error",
      L"result file is incomplete",
      L"failed to copy result",
      L"failed to make the sound",
      L"cannot read source",
      L"a folder has the result's name",
  };
  // Derived from the table, so it grows with it: 16 entries make 15 the last code.
  constexpr uint8_t kLastCode = sizeof kTexts / sizeof kTexts[0] - 1;
  const uint8_t code = static_cast<uint8_t>(error);
  std::wstring text = code >= 1 && code <= kLastCode ? kTexts[code] : L"unknown error";
  if (detail != 0) text += L" ( " + std::to_wstring(detail) + L" )";
  return text;
}

std::wstring ErrorText(const t_Task& task) {
  if (task.state != t_TaskState::Error) return std::wstring();
  std::wstring text = ErrorText(task.error_code, task.error_detail);
  // A number already shown by the call above wins over the found text, so at most one bracket
  // follows.
  if (task.error_detail == 0 && !task.error_found.empty()) text += L" ( " + task.error_found + L" )";
  return text;
}
