// SPDX-License-Identifier: GPL-2.0-or-later
// The stages after the video: the source's audio to a WAV file, to AAC, joined
// with the video; the tool tag; and the result beside the source. Sound that
// cannot be taken (a format the extractor does not read, a clip whose sound
// chunks are damaged, no samples, a rate AAC cannot carry) gives a result with
// the video alone, and the task says why. Any other failure on the sound's
// road is the machine's (a full disk, no descriptors left, an I/O error) and
// fails the task, so that an earlier result with its sound stays.
#include "intake/formats.h"
#include "pipeline/media_checks.h"
#include "pipeline/partial_copies.h"
#include "pipeline/pipeline.h"
#include "pipeline/task.h"
#include "process/child_process.h"
#include "sys/error_text.h"
#include "sys/paths.h"
#include "sys/version.h"

namespace {

using mox::process::QuotePath;

constexpr const wchar_t* kToolTag = KE_PROGRAM_LABEL;

// The WAV extractor's own exit codes; any other is the system's error code.
std::wstring ExtractorExitText(uint32_t exit_code) {
  switch (exit_code) {
    case 9: return L"the clip's chunks do not end where their list ends";
    case 13: return L"the clip's structure is not readable";
    case 38: return L"the clip ends inside a chunk";
    case 39: return L"the disk is full";
    case 160: return L"bad arguments";
    default: return mox::sys::SystemErrorText(mox::sys::t_SystemError(exit_code));
  }
}

// Whether the WAV extractor's exit code says the clip's sound itself cannot
// be read, rather than the system failing it.
bool IsClipSoundProblem(uint32_t exit_code) { return exit_code == 9 || exit_code == 13 || exit_code == 38; }

}  // namespace

void t_Pipeline::StepAudioTool(const std::function<t_Tool()>& prepare, uint8_t progress,
                               void (t_Pipeline::*next)()) {
  uint32_t exit_code = 0;
  switch (PollTool(exit_code)) {
    case t_ToolStep::NotStarted: {
      const t_Tool tool = prepare();
      audio_tool_ = tool;
      // The tool's output is kept (and drained while it runs) for the reason
      // of a failure.
      if (const mox::sys::t_SystemError error = Launch(tool_paths[tool], command_line, true); error.Failed())
        Fail(t_TaskError::AudioFailed, error.Code(), tool_paths[tool]);
      return;
    }
    case t_ToolStep::Running:
      DrainOutput();
      return;
    case t_ToolStep::Failed: {
      // The tool's own last line says why; the extractor writes nothing, and
      // its exit code is its reason.
      const std::wstring tool = kToolNames[audio_tool_];
      std::wstring why = LastLines(output_tail, 1);
      // Named once is enough: "naac.exe: ..." or "naac: ...".
      for (const std::wstring& name : {tool, tool.substr(0, tool.rfind(L'.'))}) {
        if (why.rfind(name + L": ", 0) == 0) {
          why.erase(0, name.size() + 2);
          break;
        }
      }
      if (why.empty() && audio_tool_ == WavExtractor) why = ExtractorExitText(exit_code);
      std::wstring what = tool + L" returned " + std::to_wstring(exit_code);
      if (!why.empty()) what += L": " + why;
      // makeAVIS's failures cannot be told apart: a script's sound it cannot
      // export is left out, as before.
      if ((audio_tool_ == WavExtractor && IsClipSoundProblem(exit_code)) || audio_tool_ == MakeAvis) {
        ActiveTask()->audio_left_out = what;
        return SkipAudio();
      }
      const std::wstring& output = audio_tool_ == Naac ? aac_file : audio_tool_ == M4bx ? final_file : wav_file;
      return Fail(t_TaskError::AudioFailed, 0, output, what);
    }
    case t_ToolStep::Succeeded:
      // The extractor ends well without writing anything when it found no
      // sound it takes.
      if (audio_tool_ == WavExtractor && !mox::sys::PathExists(wav_file)) {
        const std::wstring why = AudioFormatProblem(source_info);
        ActiveTask()->audio_left_out = why.empty() ? L"no sound in a format the WAV extractor takes" : why;
        return SkipAudio();
      }
      if (on_sound_road_) {
        // Beside the encoder the road ends with the AAC file, and the
        // progress stays the video's.
        if (next == &t_Pipeline::Mux) {
          sound_ = t_Sound::Ready;
          return;
        }
      } else {
        ActiveTask()->progress = progress;
      }
      SetNextStage(next);
      return;
  }
}

void t_Pipeline::ExtractAudio() {
  // Sound in a format the extractor does not take is left out before any
  // tool runs, with the format named.
  if (!child.Exists() && ActiveTask()->source_kind == t_SourceKind::AviFile) {
    const std::wstring why = AudioFormatProblem(source_info);
    if (!why.empty()) {
      ActiveTask()->audio_left_out = why;
      return SkipAudio();
    }
  }
  StepAudioTool(
      [this] {
        EnterStage(t_TaskStage::EncodingAudio);
        if (ActiveTask()->source_kind == t_SourceKind::AviFile) {
          command_line = L" " + QuotePath(source_link) + L" " + QuotePath(wav_file);
          return WavExtractor;
        }
        command_line = L" -i " + QuotePath(script_link) + L" -a " + QuotePath(wav_file) + L" -p";
        return MakeAvis;
      },
      93, &t_Pipeline::EncodeAudio);
}

void t_Pipeline::EncodeAudio() {
  // The sound the extractor wrote is looked at before the encoder runs: sound
  // AAC cannot carry is left out with its reason, and after that any failure
  // of the encoder is the machine's.
  if (!child.Exists()) {
    const std::wstring why = WavSoundProblem(wav_file);
    if (!why.empty()) {
      ActiveTask()->audio_left_out = why;
      return SkipAudio();
    }
  }
  StepAudioTool(
      [this] {
        // The preset's text leads exactly as stored (the stage stays).
        command_line = ActiveTask()->Preset().audio_cmd + L" -if " + QuotePath(wav_file) + L" -of " +
                       QuotePath(aac_file);
        return Naac;
      },
      96, &t_Pipeline::Mux);
}

void t_Pipeline::Mux() {
  StepAudioTool(
      [this] {
        EnterStage(t_TaskStage::Muxing);
        command_line = L" -add " + QuotePath(video_file) + L" -add " + QuotePath(aac_file) + L" " +
                       QuotePath(final_file);
        return M4bx;
      },
      99, &t_Pipeline::Tag);
}

void t_Pipeline::SkipAudio() {
  if (on_sound_road_) {
    // The note is on the task already; JoinSound skips the mux.
    sound_ = t_Sound::LeftOut;
    return;
  }
  final_file = video_file;
  ActiveTask()->progress = 99;
  SetNextStage(&t_Pipeline::Tag);
}

void t_Pipeline::Tag() {
  uint32_t exit_code = 0;
  switch (PollTool(exit_code)) {
    case t_ToolStep::NotStarted:
      command_line = L" -itags tool=\"" + std::wstring(kToolTag) + L"\" " + QuotePath(final_file);
      EnterStage(t_TaskStage::Muxing);
      // The tag is best effort: a result the tagger cannot start on is kept.
      if (Launch(tool_paths[M4bx], command_line, false).Failed()) SetNextStage(&t_Pipeline::Finish);
      return;
    case t_ToolStep::Running:
      return;
    case t_ToolStep::Failed:
      // The tag is best effort: a file the tagger failed on is still the result.
      mox::sys::IgnoreFailure(exit_code);
      SetNextStage(&t_Pipeline::Finish);
      return;
    case t_ToolStep::Succeeded:
      SetNextStage(&t_Pipeline::Finish);
      return;
  }
}

void t_Pipeline::Finish() {
  // A tool that ran out of disk space may have ended well and still left a
  // file without its index: such a file never replaces anything.
  if (!IsFinishedMp4(final_file)) return Fail(t_TaskError::ResultIncomplete, 0, final_file);
  // The finished file leaves the workspace by a rename over the result, in
  // one step on the one volume: an earlier result stays as it was until then
  // and on any failure, and no reader ever sees half a result.
  std::wstring finished = final_file;
  if (!context_.workspace_root.empty()) {
    // A workspace elsewhere: the file is first copied beside the result
    // under a name of its own, flushed and checked there.
    if (!CopyBesideResult(finished)) return;
  }
  if (const mox::sys::t_SystemError error = mox::sys::RenameReplacing(finished, result_path); error.Failed()) {
    if (finished != final_file) mox::sys::IgnoreFailure(mox::sys::DeleteFilePath(finished));
    // A folder made at the name while the task ran is no failure to link.
    if (mox::sys::PathIsFolder(result_path)) return Fail(t_TaskError::ResultIsFolder, 0, result_path);
    return Fail(t_TaskError::HardLinkFailed, error.Code(), result_path);
  }
  ActiveTask()->progress = 100;
  Complete();
}

bool t_Pipeline::CopyBesideResult(std::wstring& copy) {
  const t_Task& task = *ActiveTask();
  // Copies that runs killed while copying left here go first.
  RemoveStalePartialCopies(task.folder);
  // A hidden name that no other task's copy uses: the copy is made only
  // where nothing stands.
  mox::sys::t_SystemError error;
  for (unsigned attempt = 1; attempt <= 100; ++attempt) {
    copy = task.folder + PartialCopyName(ResultNameOf(task), task.serial, attempt);
    error = mox::sys::CopyToNewFile(final_file, copy);
    if (error.Ok() || !mox::sys::PathExists(copy)) break;
  }
  if (error.Failed()) {
    Fail(t_TaskError::CopyResultFailed, error.Code(), copy);
    return false;
  }
  if (!IsFinishedMp4(copy)) {
    mox::sys::IgnoreFailure(mox::sys::DeleteFilePath(copy));
    Fail(t_TaskError::ResultIncomplete, 0, copy);
    return false;
  }
  return true;
}
