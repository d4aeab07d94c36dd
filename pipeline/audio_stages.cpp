// The stages after the video: the source's audio to a WAV file, to AAC, joined
// with the video; the tool tag; and the result beside the source. Audio never
// fails a task: any failure on its road gives a result with the video alone.
#include <algorithm>
#include <exception>

#include "texts/texts.h"
#include "pipeline/engine.h"
#include "pipeline/mp4_walk.h"
#include "pipeline/pipeline.h"
#include "pipeline/task.h"
#include "process/child_process.h"
#include "sys/file.h"
#include "sys/paths.h"

namespace {

using mox::process::QuotePath;

constexpr const wchar_t* kToolTag = L"Kivra Encoder v1.0.2";

// Whether the file at `path` is a complete MP4 file by its top-level boxes.
// A file that cannot be opened or read counts as incomplete.
bool IsCompleteMp4(const std::wstring& path) {
  try {
    mox::sys::t_File file(path);
    file.Open(mox::sys::t_File::ReadOnly);
    const t_Mp4Layout layout = WalkMp4Boxes(file.Size(), [&file](uint64_t offset, uint8_t* bytes, uint32_t count) {
      const auto view = file.View(count, offset);
      std::copy(view.first, view.second, bytes);
      return true;
    });
    return layout.fault == t_Mp4Fault::None;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

void t_Pipeline::StepAudioTool(const std::function<t_Tool()>& prepare, uint8_t progress,
                               void (t_Pipeline::*next)()) {
  uint32_t exit_code = 0;
  switch (PollTool(exit_code)) {
    case t_ToolStep::NotStarted: {
      const t_Tool tool = prepare();
      audio_tool_ = tool;
      if (!Launch(tool_paths[tool], command_line, false)) {
        active_task->audio_left_out = L"failed to start " + std::wstring(kToolNames[tool]) + L" ( " +
                                      std::to_wstring(mox::sys::LastSystemError()) + L" )";
        SkipAudio();
      }
      return;
    }
    case t_ToolStep::Running:
      return;
    case t_ToolStep::Failed:
      active_task->audio_left_out =
          std::wstring(kToolNames[audio_tool_]) + L" returned " + std::to_wstring(exit_code);
      return SkipAudio();
    case t_ToolStep::Succeeded:
      active_task->progress = progress;
      SetNextStage(next);
      return;
  }
}

void t_Pipeline::ExtractAudio() {
  StepAudioTool(
      [this] {
        active_task->stage_text = ResourceText(text_id::kEncodingAudio);
        if (active_task->source_kind == AviFile) {
          command_line = L" " + QuotePath(source_link) + L" " + QuotePath(wav_file);
          return WavExtractor;
        }
        command_line = L" -i " + QuotePath(script_link) + L" -a " + QuotePath(wav_file) + L" -p";
        return MakeAvis;
      },
      93, &t_Pipeline::EncodeAudio);
}

void t_Pipeline::EncodeAudio() {
  StepAudioTool(
      [this] {
        // The preset's text leads exactly as stored (the stage text stays).
        command_line = active_task->Preset().audio_cmd + L" -if " + QuotePath(wav_file) + L" -of " +
                       QuotePath(aac_file);
        return Naac;
      },
      96, &t_Pipeline::Mux);
}

void t_Pipeline::Mux() {
  StepAudioTool(
      [this] {
        active_task->stage_text = ResourceText(text_id::kMuxing);
        command_line = L" -add " + QuotePath(video_file) + L" -add " + QuotePath(aac_file) + L" " +
                       QuotePath(final_file);
        return M4bx;
      },
      99, &t_Pipeline::Tag);
}

void t_Pipeline::SkipAudio() {
  final_file = video_file;
  active_task->progress = 99;
  SetNextStage(&t_Pipeline::Tag);
}

void t_Pipeline::Tag() {
  uint32_t exit_code = 0;
  switch (PollTool(exit_code)) {
    case t_ToolStep::NotStarted:
      command_line = L" -itags tool=\"" + std::wstring(kToolTag) + L"\" " + QuotePath(final_file);
      active_task->stage_text = ResourceText(text_id::kMuxing);
      if (!Launch(tool_paths[M4bx], command_line, false)) SetNextStage(&t_Pipeline::Finish);
      return;
    case t_ToolStep::Running:
      return;
    case t_ToolStep::Failed:
    case t_ToolStep::Succeeded:
      SetNextStage(&t_Pipeline::Finish);  // the tag is best effort
      return;
  }
}

void t_Pipeline::Finish() {
  // A tool that ran out of disk space may have ended well and still left a
  // file without its index: such a file never replaces anything.
  if (!IsCompleteMp4(final_file)) return Fail(kResultIncomplete, 0);
  // Link the final file under a name of its own first, then rename it over
  // the result: a failure leaves an earlier result as it was.
  const std::wstring pending = PendingResultPath(result_path);
  if (mox::sys::PathExists(pending)) mox::sys::DeleteFilePath(pending);
  if (const uint32_t error = mox::sys::MakeHardLink(pending, final_file)) return Fail(kHardLinkFailed, error);
  if (const uint32_t error = mox::sys::RenameReplacing(pending, result_path)) {
    mox::sys::DeleteFilePath(pending);
    return Fail(kHardLinkFailed, error);
  }
  active_task->progress = 100;
  Complete();
}
