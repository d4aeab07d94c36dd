// SPDX-License-Identifier: GPL-2.0-or-later
// The working state of the task being encoded, and the chain of stages that
// drives it. One step of the active stage runs per scheduler tick; each stage
// does a short, non-blocking piece of work and names its successor. The
// pipeline knows its task by serial and finds it through its context at each
// step, so the queue may change between steps.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>

#include "intake/source_info.h"
#include "pipeline/tools.h"
#include "process/child_process.h"
#include "pipeline/task.h"
#include "sys/folder_lock.h"

class t_Pipeline;

// What the pipeline needs from the one that runs it.
struct t_PipelineContext {
  // Whether the queue is paused: the running tool's output is then left unread.
  std::function<bool()> paused;
  // The task with `serial`; null when the queue no longer holds it.
  std::function<t_Task*(uint64_t serial)> find_task;
  // Workspaces are removed by the shell's file operation (Windows 7 and
  // later, as the Windows front-end decides) rather than file by file.
  bool use_file_operation = false;
  // Where workspaces are made (ending with the separator): empty for beside
  // the source. Elsewhere (a node's scratch disk, a RAM disk) the finished
  // file is copied into the source's folder under a temporary name, checked
  // and renamed over the result.
  std::wstring workspace_root;
  // A task whose result is a complete MP4 file newer than its source is
  // passed over as already done.
  bool skip_done = false;
  // Whether this pipeline may start its task's encoder now: asked before the
  // first pass, and the answer holds through the last one. Null: always.
  std::function<bool(const t_Pipeline&)> may_start_encoder;
};

class t_Pipeline {
 public:
  // A stage handler: a member function such as &t_Pipeline::Prepare, or any
  // callable taking the pipeline (tests drive the chain with their own).
  using t_Stage = std::function<void(t_Pipeline&)>;

  explicit t_Pipeline(t_PipelineContext context);
  t_Pipeline(const t_Pipeline&) = delete;
  t_Pipeline& operator=(const t_Pipeline&) = delete;
  // Aborts the active task: a running tool is terminated, the workspace
  // removed (waiting out reset_wait here, as no step follows).
  ~t_Pipeline();

  // Neither working on a task nor still removing the workspace of one that
  // has ended: a new task may start.
  bool Idle() const { return task_serial_ == 0 && workspace.empty(); }
  // Makes the task with `serial` the one worked on, from its first stage at
  // the next step.
  void Start(uint64_t serial) { task_serial_ = serial; }
  // The serial of the task worked on; 0 when none (also while the workspace
  // of an ended task is still being removed).
  uint64_t TaskSerial() const { return task_serial_; }
  // The task worked on, found through the context; null when none.
  t_Task* ActiveTask() const;
  // The task has ended and its workspace waits for ReleaseWorkspace.
  bool Releasing() const { return task_serial_ == 0 && !workspace.empty(); }
  // The task is in its encoder passes, from the start of the first to the
  // end of the last: what the engine counts against its jobs.
  bool HoldsEncoder() const { return holds_encoder_; }
  // The task is ready for its first pass and waits for an encoder to end:
  // only another pipeline's step can let it go on.
  bool WaitsForEncoder() const { return waits_for_encoder_; }
  // Takes an encoder for the task's passes where the context allows one now
  // (true, also when it is already held); otherwise the task waits, with a
  // stage text that says so, and asks again at its next step.
  bool TakeEncoder();
  // Lets the encoder go once the last pass has ended (Reset does it too).
  void ReleaseEncoder() { holds_encoder_ = false; }

  // Runs the current stage handler once.
  void RunStage();
  // Stores the handler that the next tick runs.
  void SetNextStage(t_Stage stage) {
    stage_handler = std::move(stage);
    ++stage_serial;
  }

  // Ends the active task as failed with `code` and `detail` (0: none). `path`
  // is what the failing step worked on; `what`, shown when there is no
  // detail, names what was found ("FFVH").
  void Fail(t_TaskError code, uint32_t detail, const std::wstring& path = std::wstring(),
            const std::wstring& what = std::wstring());
  // Ends the active task as done with the pipeline's result path.
  void Complete();
  // Lets go of the task and clears the paths; the workspace is removed once
  // `reset_wait` has passed, by the ReleaseWorkspace stage (at once when the
  // wait is 0). The pipeline is idle when the workspace is gone.
  void Reset();
  // Leaves the active task as it is and stops working on it: a running tool is
  // terminated and collected, then Reset.
  void Abort();
  // The stage after Reset while a workspace is left: stepped again until
  // `reset_wait` has passed since the reset, then removes the workspace.
  void ReleaseWorkspace();
  // Removes a workspace left by Reset now, waiting out what is left of
  // `reset_wait` in the caller's thread: for a caller that steps no more.
  void FinishRelease();

  // Child processes: the chain's own tool, one at a time, in `child`, and
  // the sound's tools in `sound_child` while the sound's road runs beside the
  // encoder. Launch returns the runner's code: Ok, or the system error that
  // kept the tool from starting.
  mox::sys::t_SystemError Launch(const std::wstring& tool_path, const std::wstring& command_line, bool capture);
  uint32_t Collect();
  // The newest encoder status line and its percentage; nothing is read with
  // the preset's console set or while the queue is paused.
  bool ReadProgress(int32_t& percentage, std::wstring& line);
  // Suspends or resumes every tool the pipeline runs.
  void SuspendChild(bool suspend);
  // Whether the pipeline runs a tool, on its chain or beside it.
  bool AnyToolExists() const { return child.Exists() || sound_child.Exists(); }
  // Whether the next step can only wait for a running tool to end or write:
  // the chain's tool runs (or the chain waits for the sound beside it) and
  // no tool has ended that a step would collect.
  bool WaitsOnTools();

  // Stages.
  void Prepare();
  void WrapScript();
  void Analyse();
  void EncodeVideo();
  void ExtractAudio();
  void EncodeAudio();
  void Mux();
  void SkipAudio();
  // After the last pass, where the sound's road ran beside the encoder: waits
  // for it to end, then goes on to the mux with its AAC file, to the result
  // without sound (its note kept), or fails the task as the road failed.
  void JoinSound();
  // Sets the sound's road off beside the chain (Analyse does, where the clip
  // has sound and the preset an audio command); chains of a test's own may.
  void StartSound();
  void Tag();
  void Finish();

  // Makes a workspace in `parent` (ending with the separator) the one this
  // task holds (its lock taken): the first name that no live task holds, one
  // left by a run that has ended removed first, then every other left-over
  // workspace there. False when the task failed, or when every name is held:
  // the task then waits, with a stage text that says so, and Prepare tries
  // again at the next tick.
  // A folder of a workspace's name that the program did not make, or that
  // this user can neither lock nor remove, is passed over for the next name
  // and noted on the task (workspace_note).
  bool TakeWorkspace(const std::wstring& parent);
  // TakeWorkspace's look at a folder standing at a name: true when it was a
  // workspace left by a run that has ended and is removed; otherwise false,
  // and a folder that is not the program's own or cannot go is noted in
  // `passed_over`.
  bool FreeLeftWorkspace(const std::wstring& folder, std::wstring& passed_over);
  // Makes the folder of a free name, takes its lock and writes its mark:
  // the task's workspace, a name to pass for the next (another task came
  // first), or the task failed.
  enum class t_NewWorkspace { kTaken, kNextName, kFailed };
  t_NewWorkspace MakeWorkspace(const std::wstring& folder);
  // Writes the mark that tells `folder` for a workspace of the program's
  // own; 0 or the system error.
  static mox::sys::t_SystemError WriteWorkspaceMark(const std::wstring& folder);
  // The file a new workspace gets first, which tells it for the program's own.
  static constexpr const wchar_t* kWorkspaceMark = L"kivra-encoder.workspace";
  // Removes each workspace in `parent` but this task's own whose lock can be
  // had and that the program can tell for its own: those left by runs that
  // have ended.
  void RemoveLeftWorkspaces(const std::wstring& parent);

  // Copies the finished file beside the result under a name of its own
  // (returned in `copy`), flushed and checked to be complete; false when the
  // task failed.
  bool CopyBesideResult(std::wstring& copy);

  // Writes the seven tools into the workspace; sets tools_ready on success.
  void UnpackTools();

  // Plans the output picture: fits (width, height) into the box (0: no limit
  // on that side) keeping the aspect, with even dimensions. Returns whether
  // the picture must be resized.
  static bool FitToBox(uint32_t box_width, uint32_t box_height, uint32_t width, uint32_t height,
                       uint32_t& output_width, uint32_t& output_height);
  // kbit/s for the picture size and frame rate from the preset's base, capped.
  static uint32_t ComputeBitrate(uint32_t width, uint32_t height, uint32_t fps, uint32_t base,
                                 uint32_t max);
  // The task's progress at `percent` of pass `pass` (from 1) of `passes`: the
  // passes share 90 points after the 1 that the analysis gives.
  static uint8_t EncodeProgress(uint32_t pass, uint32_t percent, uint32_t passes);
  // The encoder's command line for pass `pass` of `pass_count`.
  std::wstring VideoCommandLine(uint8_t pass, uint8_t pass_count) const;

  // Tool table order.
  enum t_Tool { X264 = 0, X264_10, WavExtractor, Naac, M4bx, Js32, MakeAvis };

  std::array<std::wstring, kToolCount> tool_paths;
  std::wstring workspace;
  // What the tools read: an AVI file's link in the workspace; a script
  // itself, where it stands (`script_link`).
  std::wstring source_link;
  // src.avi in the workspace: the AVI file's link, or the script's wrapper.
  std::wstring avi_link;
  std::wstring script_link;
  std::wstring stats_file;
  std::wstring video_file;
  std::wstring wav_file;
  std::wstring aac_file;
  std::wstring final_file;
  std::wstring result_path;
  std::wstring command_line;
  // The end of what the running (or just ended) tool wrote to its captured
  // output, as read: at most kOutputTailBytes, so that a failure can show the
  // tool's last lines.
  std::string output_tail;
  static constexpr size_t kOutputTailBytes = 4096;
  // The last `count` non-blank lines of `output` (lines end at a carriage
  // return or a line feed), joined by line feeds.
  static std::wstring LastLines(const std::string& output, size_t count);
  t_Stage stage_handler;
  // Counts the stages named (SetNextStage and Reset), so that a caller can
  // tell whether a step moved the chain on.
  uint64_t stage_serial = 0;
  // The stage every task starts with (Prepare); tests start chains of their own.
  t_Stage first_stage = &t_Pipeline::Prepare;
  void SetFirstStage(t_Stage stage) {
    first_stage = std::move(stage);
    if (Idle()) stage_handler = first_stage;
  }
  t_SourceInfo source_info;
  uint32_t bitrate = 0;
  uint32_t output_width = 0;
  uint32_t output_height = 0;
  bool resize = false;
  // The frames the first of several passes read, when fewer than the clip's
  // headers promise: the later passes are told to read no more (0: no limit).
  uint32_t frame_limit = 0;
  bool tools_ready = false;
  uint8_t pass_counter = 0;
  mox::process::t_ChildProcess child;
  mox::process::t_ChildProcess sound_child;
  // Held from the workspace's creation until Reset has removed it.
  mox::sys::t_FolderLock workspace_lock;

  // The pause before a workspace is removed, which lets a tool that just ended
  // or was terminated let go of its files: Windows keeps a process's files
  // locked for a moment after it ends; a collected POSIX process holds none,
  // so there it is 0. It passes through the scheduler (ReleaseWorkspace), not
  // in a sleep. Tests may change it.
  std::chrono::milliseconds reset_wait{WorkspaceReleaseWait()};

 private:
  // How the running tool's stage step went: no tool yet, still running, or
  // ended (succeeded means a signalled process with exit code 0).
  enum class t_ToolStep { NotStarted, Running, Succeeded, Failed };
  t_ToolStep PollTool(uint32_t& exit_code);
  // Appends bytes read from the tool to output_tail, keeping its end.
  void KeepOutput(const char* bytes, size_t count);
  // Takes whatever an ended tool left in its output pipe into output_tail.
  void DrainOutput();

  // After the first of several passes: the frames it read limit the later
  // passes when the clip holds fewer than its headers promise.
  void LimitLaterPasses();
  // After the last pass: notes on the task how many frames the video holds
  // when that is fewer than the clip's headers promise.
  void NoteMissingFrames();

  // Puts the active task in `stage`, with no pass and no tool status yet.
  void EnterStage(t_TaskStage stage);

  // One step of an audio stage: `prepare` sets the stage and the command
  // line and names the tool to start; once the tool has succeeded the task
  // gets `progress` and the stage `next`. A failure over the clip's own
  // sound leads to SkipAudio, any other fails the task (t_TaskError::AudioFailed).
  void StepAudioTool(const std::function<t_Tool()>& prepare, uint8_t progress, void (t_Pipeline::*next)());

  // Removes the workspace and lets go of its lock; back to the first stage.
  void RemoveWorkspace();

  // The sound's road beside the encoder. Once the clip is analysed, the WAV
  // extractor and the AAC encoder (ExtractAudio and EncodeAudio) run in
  // sound_child while the chain waits for an encoder and encodes: a clip's
  // single-threaded sound work then shares the machine with the encoder's
  // threads rather than following them. Each step of the road runs the same
  // stage functions with the road's tool, output and stage swapped in; how
  // the road ends is kept for JoinSound. A failure on the road ends the task
  // only once the video is done, so that a tool is never stopped mid-write.
  enum class t_Sound { None, Running, Ready, LeftOut, Failed };
  void StepSound();
  void StopSound();
  t_Sound sound_ = t_Sound::None;
  bool on_sound_road_ = false;  // a step of the road is running
  bool joining_sound_ = false;  // the chain waits in JoinSound
  t_Stage sound_stage_;
  std::string sound_tail_;
  std::wstring sound_command_line_;
  // A failed road's Fail, made by JoinSound: its code, detail, path and what.
  std::tuple<t_TaskError, uint32_t, std::wstring, std::wstring> sound_failure_;

  t_PipelineContext context_;
  uint64_t task_serial_ = 0;
  // When ReleaseWorkspace may remove the workspace.
  std::chrono::steady_clock::time_point release_at_{};
  mox::sys::t_SystemError unpack_error_;
  std::wstring unpack_path_;  // the tool being written when the unpacking stopped
  t_Tool audio_tool_ = Naac;  // the audio stage's running tool
  bool holds_encoder_ = false;
  bool waits_for_encoder_ = false;
};

