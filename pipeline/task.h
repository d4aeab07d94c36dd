// SPDX-License-Identifier: GPL-2.0-or-later
// A task: one source file encoded with one preset.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "presets/preset.h"

// Where a task stands in the queue; the numbers follow the state texts.
enum class t_TaskState : uint8_t { Pending = 0, Paused = 1, Processing = 2, Done = 3, Error = 4 };

// The stage a started task is in, each with its text in the user's language.
enum class t_TaskStage : uint8_t {
  None,                   // not started
  Preparing,              // the workspace, the tools, the source's link
  WaitingForOtherEncoder, // another run holds the workspace
  CreatingScriptWrapper,  // a script wrapped into an AVI file
  EncodingVideo,
  EncodingAudio,          // extracting and encoding the sound
  Muxing,                 // joining video and sound, tagging the result
  AlreadyDone,            // passed over: its result was already there
  WaitingForEncoder,      // ready to encode while as many encoders run as allowed
};

// What a source file is, by its extension; the numbers are kept in journals.
enum class t_SourceKind : uint8_t { NotSupported = 0, AviFile = 1, AviSynthScript = 2 };

// Why a task failed. The numbers are kept in journals and shown with the
// error text; None (0) while the task has not failed.
enum class t_TaskError : uint8_t {
  None = 0,
  UnpackToolsFailed = 1,
  SourcePathProblem = 2,
  UnsupportedFileType = 3,
  HardLinkFailed = 4,
  DeleteTempFolderFailed = 5,
  CreateTempFolderFailed = 6,
  MakeAvisStartFailed = 7,
  MakeAvisFailed = 8,
  X264StartFailed = 9,
  X264Failed = 10,
  ResultIncomplete = 11,
  CopyResultFailed = 12,  // a result made on another file system could not be copied beside its source
  // A tool on the sound's road failed for a reason other than the sound
  // itself (a full disk, no descriptors left, an I/O error): the task fails
  // rather than give a result without its sound.
  AudioFailed = 13,
  // The source could not be read: the system's error as the detail, or what
  // stands at its name ("not a regular file").
  SourceUnreadable = 14,
  // A folder stands at the result's name: found before the encode, or made
  // while it ran.
  ResultIsFolder = 15,
};

class t_Task {
 public:
  // Applies the creation rules: the kind from the three-letter extension
  // (checked first), then the folder and output name from the last separator.
  t_Task(const t_Preset& preset, const std::wstring& source_path);

  // A fresh Pending copy for the Retry command: same preset, source, folder,
  // output name, kind and path problem; nothing of the earlier run.
  t_Task RetryCopy() const;

  const t_Preset& Preset() const { return preset_.get(); }

  std::wstring source_path;
  std::wstring folder;       // source path up to and including its last separator
  std::wstring output_name;  // file name without extension + preset suffix
  std::wstring result_path;  // set when done
  // Why the result has no sound although the preset and the source have it
  // ("naac.exe returned 1"); empty when the audio road was not left.
  std::wstring audio_left_out;
  // The folders of a working folder's name that the task passed over, each
  // with its reason ("/clips/TEMP Kivra Encoder (Permission denied)"); empty
  // when it took the first free name.
  std::wstring workspace_note;
  // The last lines a failing encoder wrote, for a front-end that shows
  // them beside the error text; empty otherwise.
  std::wstring tool_output;
  // Why the task failed: the error code, its detail (the system's error
  // code where a system call failed, else a tool's exit code or 0), the path
  // of the step that failed, and what the step found when there is no
  // detail ("FFVH"); None, 0 and empty unless the task failed.
  t_TaskError error_code = t_TaskError::None;
  uint32_t error_detail = 0;
  std::wstring error_path;
  std::wstring error_found;
  // A clip that ended before the frames its headers promise (a capture cut
  // short, damaged data): the frames promised and the frames encoded. Both 0
  // when every promised frame was encoded or the headers promise none.
  uint32_t frames_expected = 0;
  uint32_t frames_encoded = 0;
  t_SourceKind source_kind = t_SourceKind::NotSupported;
  t_TaskState state = t_TaskState::Pending;
  t_TaskStage stage = t_TaskStage::None;
  // The encoder's pass (of pass_count) while it reports its progress; 0 from
  // the start of a pass until its first report.
  uint8_t pass = 0;
  uint8_t pass_count = 0;
  uint8_t progress = 0;
  // The running tool's own words: the encoder's newest status line
  // ("Indexing input file..." before its first one); empty for other tools.
  std::wstring tool_status;
  bool path_problem = false;
  int64_t started = 0;
  int64_t finished = 0;
  // Tells this task from every other one made in this process, also from its
  // own retry copy; kept when the task moves within the queue. A command that
  // asked the user first checks by it that the queue still holds the tasks
  // it asked about.
  uint64_t serial = 0;

 private:
  std::reference_wrapper<const t_Preset> preset_;  // presets outlive tasks
};

// The name of a task's result: its output name and ".mp4" ("clip_fast.mp4").
std::wstring ResultNameOf(const t_Task& task);
// The path a task's result is written to: its folder and ResultNameOf.
std::wstring ResultPathOf(const t_Task& task);

// The text of a task state in the user's language (text_id::kStatePending + state).
const wchar_t* StateText(t_TaskState state);

// The task's stage in the user's language, with the pass once the encoder
// reports it: "Encoding video, pass 1/2". Empty before the first stage.
std::wstring StageText(const t_Task& task);


// "failed to create hard link" ..., "unknown error" for any other code; with
// a non-zero detail " ( detail )" follows, the detail as unsigned decimal.
std::wstring ErrorText(t_TaskError code, uint32_t detail);
// A failed task's error text: ErrorText of its code and detail, and without
// a detail what the step found, " ( FFVH )". Empty unless the task failed.
std::wstring ErrorText(const t_Task& task);
