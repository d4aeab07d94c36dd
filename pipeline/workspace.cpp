// SPDX-License-Identifier: GPL-2.0-or-later
// The workspace of a task: a folder "TEMP Kivra Encoder" inside the source's
// own folder (or under the workspace root a front-end names), holding fresh
// copies of the tools, a link to the source and every intermediate file.
// Each task works in a workspace of its own and holds its lock until it has
// removed it: a task that finds the name held by a live task (of this run or
// another) takes the next free name, "TEMP Kivra Encoder 2" and so on, and
// workspaces left by runs that have ended are removed when found. Only a
// folder the program can tell for its own is ever removed: one that holds its
// mark (or nothing but its lock file) and no name the program does not put
// there. Any other folder of a workspace's name (a user's own, one of another
// user that cannot be locked or removed) is passed over for the next name,
// and the task notes it.
#include <algorithm>
#include <array>
#include <exception>
#include <string>
#include <vector>

#include "intake/sources.h"
#include "pipeline/media_checks.h"
#include "pipeline/pipeline.h"
#include "pipeline/task.h"
#include "pipeline/tools.h"
#include "sys/clock.h"
#include "sys/error_text.h"
#include "sys/file.h"
#include "sys/paths.h"

namespace {

// The first of tools 0..`index` whose bytes equal those of tool `index`
// (`index` itself when none does).
size_t FirstWithBytes(const std::array<std::pair<const uint8_t*, size_t>, kToolCount>& tools, size_t index) {
  const auto& [data, size] = tools[index];
  for (size_t j = 0; j < index; ++j) {
    if (tools[j].second == size && (tools[j].first == data || std::equal(data, data + size, tools[j].first)))
      return j;
  }
  return index;
}

// Writes a fresh copy of a tool at `path` and lets it run; Ok or the system
// error.
mox::sys::t_SystemError WriteTool(const std::wstring& path, const uint8_t* data, size_t size) {
  try {
    mox::sys::t_File file(path);
    file.Open(mox::sys::t_File::ReadWrite | mox::sys::t_File::Temporary);
    const auto range = file.Replace(static_cast<uint32_t>(size), file.Size(), 0);
    std::copy(data, data + size, range.first);
  } catch (const mox::sys::t_File::t_BadOperation& failure) {
    return failure.SystemError();
  } catch (const std::exception&) {
    return mox::sys::LastSystemError();
  }
  return MarkRunnable(path);
}

// How many workspaces may stand side by side in one folder (the names
// WorkspaceName gives): more tasks at once in one folder wait for one of
// them to end.
constexpr unsigned kMaxWorkspaces = 999;

// Whether the result at `result` already stands for `source`: what a
// finished encode leaves (the check that guards a replacement), written after
// the source was. A source dated ahead of the clock counts from when the
// system saw it change.
bool ResultIsCurrent(const std::wstring& result, const std::wstring& source) {
  int64_t result_time = 0;
  int64_t source_time = 0;
  if (!mox::sys::LastWriteTime(result, result_time) || !mox::sys::SourceChangeTime(source, source_time)) return false;
  return result_time > source_time && IsFinishedMp4(result);
}

// Whether the result's name stays a plain name inside the source's folder:
// no separator of either kind (and on Windows no drive or stream colon). The
// configuration refuses suffixes that could break it; this is the last guard
// before anything is written.
bool IsPlainResultName(const std::wstring& name) {
  if (name.find_first_of(L"/") != std::wstring::npos) return false;
  if (name.find(mox::sys::kPathSeparator) != std::wstring::npos) return false;
#ifdef _WIN32
  if (name.find(L':') != std::wstring::npos) return false;
#endif
  return true;
}

constexpr const wchar_t* kWorkspaceMark = t_Pipeline::kWorkspaceMark;

// The system's error code in a folder removal's failure code.
mox::sys::t_SystemError RemovalError(mox::sys::t_SystemError result) {
  const uint32_t code = result.Code();
  return mox::sys::t_SystemError((code & 0xFFFF0000u) == 0x80070000u ? code & 0xFFFFu : code);
}

// Whether `name` is one the program puts in a workspace: its mark, its lock,
// a tool, the source's link and the files of the stages, or one of their
// names with more after a dot (the encoder's statistics and their
// temporaries, a tool's temporary file beside its output).
bool IsWorkspaceFileName(const std::wstring& name) {
  auto is = [&name](const std::wstring& known) {
    return name == known || (name.size() > known.size() && name.compare(0, known.size(), known) == 0 &&
                             name[known.size()] == L'.');
  };
  for (const wchar_t* known : kToolNames) {
    if (is(known)) return true;
  }
  for (const wchar_t* known : {L"src.avi", L"src.avs", L"v.mp4", L"a.wav", L"a.mp4", L"out.mp4"}) {
    if (is(known)) return true;
  }
  return name == kWorkspaceMark || name == mox::sys::t_FolderLock::kFileName;
}

// Empty when `folder` is a workspace the program made: it holds the mark, or
// nothing at all but the lock (a run killed before it wrote the mark), and
// every other name in it is one the program puts there. Otherwise why it is
// not taken for one.
std::wstring ForeignFolderReason(const std::wstring& folder) {
  if (!mox::sys::PathIsFolder(folder)) return L"not a folder";
  std::vector<t_FolderEntry> entries;
  if (!ListFolder(folder, entries)) return mox::sys::SystemErrorText(mox::sys::LastSystemError());
  bool marked = false;
  for (const t_FolderEntry& entry : entries) {
    if (!IsWorkspaceFileName(entry.name) || entry.linked_folder || mox::sys::PathIsFolder(folder + entry.name))
      return L"it holds files this program did not put there";
    if (entry.name == kWorkspaceMark) marked = true;
  }
  const bool only_lock =
      entries.empty() || (entries.size() == 1 && entries[0].name == mox::sys::t_FolderLock::kFileName);
  if (!marked && !only_lock) return L"it was not made by this program";
  return std::wstring();
}

// Notes a folder of a workspace's name that is not the task's to take or
// remove, with the reason.
void PassOver(std::wstring& passed_over, const std::wstring& folder, const std::wstring& why) {
  if (!passed_over.empty()) passed_over += L"; ";
  passed_over += folder + L" (" + why + L")";
}

}  // namespace

void t_Pipeline::Prepare() {
  t_Task& task = *ActiveTask();
  // A task that waits for the workspace comes here at every tick: it started
  // at the first.
  if (task.started == 0) task.started = mox::sys::NowSeconds();
  task.state = t_TaskState::Processing;
  EnterStage(t_TaskStage::Preparing);

  if (task.source_kind == t_SourceKind::NotSupported)
    return Fail(t_TaskError::UnsupportedFileType, 0, task.source_path);
  if (task.path_problem) return Fail(t_TaskError::SourcePathProblem, 0, task.source_path);
  if (!IsPlainResultName(task.output_name)) return Fail(t_TaskError::SourcePathProblem, 0, task.output_name);

  result_path = ResultPathOf(task);
  if (context_.skip_done && ResultIsCurrent(result_path, task.source_path)) {
    EnterStage(t_TaskStage::AlreadyDone);
    return Complete();
  }

  // Only a workspace this task holds is ever set, and so removed at the reset.
  const std::wstring parent = context_.workspace_root.empty() ? task.folder : context_.workspace_root;
  if (!TakeWorkspace(parent)) return;

  // A result name the file system cannot hold (too long, a character it
  // refuses) or a folder standing at it shows now, not after the whole
  // encode. An earlier result file there is left alone until the new one
  // replaces it.
  if (const mox::sys::t_SystemError error = mox::sys::ProbeFileName(result_path); error.Failed()) {
    if (error == mox::sys::kFolderInTheWay) return Fail(t_TaskError::ResultIsFolder, 0, result_path);
    return Fail(t_TaskError::SourcePathProblem, error.Code(), result_path);
  }

  UnpackTools();
  if (!tools_ready) return Fail(t_TaskError::UnpackToolsFailed, unpack_error_.Code(), unpack_path_);

  avi_link = workspace + L"src.avi";
  if (task.source_kind == t_SourceKind::AviFile) {
    source_link = avi_link;
    if (const mox::sys::t_SystemError error = mox::sys::LinkSourceFile(source_link, task.source_path);
        error.Failed())
      return Fail(t_TaskError::HardLinkFailed, error.Code(), task.source_path);
    stats_file = source_link + L".stats";
  } else {
    // A script is read where it stands: AviSynth resolves the names a script
    // gives (Import, AVISource, ScriptDir) from the script's own folder, so
    // a link in the workspace would send them to the workspace. The tools
    // make a name the user's AviSynth can open of the path themselves.
    script_link = task.source_path;
    source_link = script_link;
    stats_file = workspace + L"src.avs.stats";
  }
  video_file = workspace + L"v.mp4";
  wav_file = workspace + L"a.wav";
  aac_file = workspace + L"a.mp4";
  final_file = workspace + L"out.mp4";

  SetNextStage(task.source_kind == t_SourceKind::AviFile ? &t_Pipeline::Analyse : &t_Pipeline::WrapScript);
}

void t_Pipeline::RemoveLeftWorkspaces(const std::wstring& parent) {
  std::vector<t_FolderEntry> entries;
  if (!ListFolder(parent, entries)) return;  // the workspace's own steps report the folder
  for (const t_FolderEntry& entry : entries) {
    const std::wstring& name = entry.name;
    if (!IsWorkspaceName(name)) continue;
    const std::wstring folder = parent + name + mox::sys::kPathSeparator;
    if (folder == workspace || !ForeignFolderReason(folder).empty()) continue;
    // Only a folder whose lock can be had is left over: a live task holds
    // its own until it has removed it.
    mox::sys::t_FolderLock lock;
    if (lock.Take(folder) != mox::sys::t_FolderLock::t_Outcome::Taken) continue;
    // Best effort: one that cannot go now is tried again by the next task here.
    mox::sys::IgnoreFailure(lock.RemoveFolderAndRelease(folder, context_.use_file_operation));
  }
}

bool t_Pipeline::TakeWorkspace(const std::wstring& parent) {
  // Folders of a workspace's name that are not this task's to take or remove,
  // each with the reason: the task notes them once it has a workspace.
  std::wstring passed_over;
  for (unsigned number = 1; number <= kMaxWorkspaces; ++number) {
    const std::wstring folder = parent + WorkspaceName(number) + mox::sys::kPathSeparator;
    if (mox::sys::PathExists(folder) && !FreeLeftWorkspace(folder, passed_over)) continue;
    switch (MakeWorkspace(folder)) {
      case t_NewWorkspace::kTaken:
        workspace = folder;
        if (!passed_over.empty()) ActiveTask()->workspace_note = passed_over;
        RemoveLeftWorkspaces(parent);
        return true;
      case t_NewWorkspace::kNextName:
        continue;
      case t_NewWorkspace::kFailed:
        return false;
    }
  }
  // Every name is held by a live task (or passed over): Prepare runs again
  // at the next tick.
  EnterStage(t_TaskStage::WaitingForOtherEncoder);
  if (!passed_over.empty()) ActiveTask()->workspace_note = passed_over;
  return false;
}

bool t_Pipeline::FreeLeftWorkspace(const std::wstring& folder, std::wstring& passed_over) {
  using t_Outcome = mox::sys::t_FolderLock::t_Outcome;
  // A folder the program did not make is never locked (which would put
  // a file in it) nor removed.
  const std::wstring foreign = ForeignFolderReason(folder);
  if (!foreign.empty()) {
    PassOver(passed_over, folder, foreign);
    return false;
  }
  // The lock decides: taken, the run that made the folder has ended.
  switch (workspace_lock.Take(folder)) {
    case t_Outcome::Busy:
      return false;  // a live task works there
    case t_Outcome::Taken:
      if (const mox::sys::t_SystemError removed =
              workspace_lock.RemoveFolderAndRelease(folder, context_.use_file_operation);
          removed.Failed()) {
        PassOver(passed_over, folder, mox::sys::SystemErrorText(RemovalError(removed)));
        return false;
      }
      return true;
    case t_Outcome::Failed:
      // No lock to be had there: another user's folder (live or left
      // behind), which this user can neither lock nor remove.
      PassOver(passed_over, folder, mox::sys::SystemErrorText(workspace_lock.Error()));
      return false;
  }
  return false;
}

t_Pipeline::t_NewWorkspace t_Pipeline::MakeWorkspace(const std::wstring& folder) {
  using t_Outcome = mox::sys::t_FolderLock::t_Outcome;
  const bool use_file_operation = context_.use_file_operation;
  auto failed = [this, &folder](t_TaskError code, mox::sys::t_SystemError error) {
    Fail(code, error.Code(), folder);
    return t_NewWorkspace::kFailed;
  };
  if (const mox::sys::t_SystemError error = mox::sys::CreateFolder(folder); error.Failed()) {
    if (mox::sys::PathExists(folder)) return t_NewWorkspace::kNextName;  // another task made it just now
    return failed(t_TaskError::CreateTempFolderFailed, error);
  }
  switch (workspace_lock.Take(folder)) {
    case t_Outcome::Taken:
      // The mark tells the folder for the program's own to every later
      // run; a folder without it (or with anything else besides) is never
      // removed.
      if (const mox::sys::t_SystemError error = WriteWorkspaceMark(folder); error.Failed()) {
        mox::sys::IgnoreFailure(workspace_lock.RemoveFolderAndRelease(folder, use_file_operation));
        return failed(t_TaskError::CreateTempFolderFailed, error);
      }
      return t_NewWorkspace::kTaken;
    case t_Outcome::Busy:
      return t_NewWorkspace::kNextName;  // another task took the new folder for a left-over one
    case t_Outcome::Failed:
      // Another task removed it as a left-over one in the moment between.
      if (!mox::sys::PathExists(folder)) return t_NewWorkspace::kNextName;
      break;
  }
  const mox::sys::t_SystemError error = workspace_lock.Error();
  // Best effort: it was made just now.
  mox::sys::IgnoreFailure(mox::sys::RemoveFolderTree(folder, use_file_operation));
  return failed(t_TaskError::CreateTempFolderFailed, error);
}

mox::sys::t_SystemError t_Pipeline::WriteWorkspaceMark(const std::wstring& folder) {
  static const char kText[] = "A working folder of Kivra Encoder, removed when its task ends.\n";
  try {
    mox::sys::t_File file(folder + kWorkspaceMark);
    file.Open(mox::sys::t_File::ReadWrite);
    const auto range = file.Replace(sizeof kText - 1, file.Size(), 0);
    std::copy(kText, kText + sizeof kText - 1, range.first);
  } catch (const mox::sys::t_File::t_BadOperation& failure) {
    return failure.SystemError().Failed() ? failure.SystemError() : mox::sys::t_SystemError(0xFFFF);
  } catch (const std::exception&) {
    const mox::sys::t_SystemError error = mox::sys::LastSystemError();
    return error.Failed() ? error : mox::sys::t_SystemError(0xFFFF);
  }
  return mox::sys::kSuccess;
}

void t_Pipeline::UnpackTools() {
  if (tools_ready) return;
  unpack_error_ = mox::sys::kSuccess;
  std::array<std::pair<const uint8_t*, size_t>, kToolCount> written{};
  for (size_t i = 0; i < kToolCount; ++i) {
    tool_paths[i] = workspace + kToolNames[i];
    unpack_path_ = tool_paths[i];
    const uint8_t* data = nullptr;
    size_t size = 0;
    if ((unpack_error_ = LoadToolBytes(i, data, size)).Failed()) return;
    written[i] = {data, size};
    // The tool set is one program under several names: a tool with the bytes
    // of one written before becomes a second name of that file, so that a
    // workspace holds one copy of it. A file system without hard links gets
    // a copy of its own.
    const size_t same = FirstWithBytes(written, i);
    if (same != i && mox::sys::MakeHardLink(tool_paths[i], tool_paths[same]).Ok()) continue;
    if ((unpack_error_ = WriteTool(tool_paths[i], data, size)).Failed()) return;
  }
  tools_ready = true;
}
