// The workspace of a task: a folder "TEMP Kivra Encoder" inside the source's
// own folder, holding fresh copies of the tools, a hard link to the source and
// every intermediate file. Hard links need one volume, and the workspace lies
// beside both the source and the result. The run that works in it holds its
// lock until it has removed it, so two runs on one folder take turns.
#include <exception>
#include <vector>

#include "pipeline/pipeline.h"
#include "pipeline/task.h"
#include "pipeline/tools.h"
#include "sys/clock.h"
#include "sys/file.h"
#include "sys/paths.h"

namespace {

constexpr const wchar_t* kWorkspaceName = L"TEMP " L"Kivra Encoder";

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

}  // namespace

void t_Pipeline::Prepare() {
  t_Task& task = *ActiveTask();
  // A task that waits for the workspace comes here at every tick: it started
  // at the first.
  if (task.started == 0) task.started = mox::sys::NowSeconds();
  task.state = t_TaskState::Processing;
  EnterStage(t_TaskStage::Preparing);

  if (task.source_kind == NotSupported) return Fail(kUnsupportedFileType, 0, task.source_path);
  if (task.path_problem) return Fail(kSourcePathProblem, 0, task.source_path);
  if (!IsPlainResultName(task.output_name)) return Fail(kSourcePathProblem, 0, task.output_name);

  // Only a workspace this run holds is ever set, and so removed at the reset.
  const std::wstring folder = task.folder + kWorkspaceName + mox::sys::kPathSeparator;
  if (!TakeWorkspace(folder)) return;
  workspace = folder;

  // A result name the file system cannot hold (too long, a character it
  // refuses) or a folder standing at it shows now, not after the whole
  // encode. An earlier result file there is left alone until the new one
  // replaces it.
  result_path = task.folder + task.output_name + L".mp4";
  if (const uint32_t error = mox::sys::ProbeFileName(result_path))
    return Fail(kSourcePathProblem, error, result_path);

  UnpackTools();
  if (!tools_ready) return Fail(kUnpackToolsFailed, unpack_error_, unpack_path_);

  avi_link = workspace + L"src.avi";
  script_link = avi_link;
  script_link.back() = L's';
  source_link = task.source_kind == AviFile ? avi_link : script_link;
  if (const uint32_t error = mox::sys::LinkSourceFile(source_link, task.source_path))
    return Fail(kHardLinkFailed, error, task.source_path);

  stats_file = source_link + L".stats";
  video_file = workspace + L"v.mp4";
  wav_file = workspace + L"a.wav";
  aac_file = workspace + L"a.mp4";
  final_file = workspace + L"out.mp4";

  SetNextStage(task.source_kind == AviFile ? &t_Pipeline::Analyse : &t_Pipeline::WrapScript);
}

bool t_Pipeline::TakeWorkspace(const std::wstring& folder) {
  using t_Outcome = mox::sys::t_FolderLock::t_Outcome;
  const bool use_file_operation = context_.use_file_operation;
  auto failed = [this, &folder](uint8_t code, uint32_t detail) {
    Fail(code, detail, folder);
    return false;
  };
  auto wait = [this] {
    EnterStage(t_TaskStage::WaitingForOtherEncoder);
    return false;  // Prepare runs again at the next tick
  };
  if (mox::sys::PathExists(folder)) {
    // The lock decides: taken, the run that made the folder has ended.
    switch (workspace_lock.Take(folder)) {
      case t_Outcome::Busy:
        return wait();
      case t_Outcome::Taken: {
        if (const uint32_t removed = workspace_lock.RemoveFolderAndRelease(folder, use_file_operation))
          return failed(kDeleteTempFolderFailed, removed);
        break;
      }
      case t_Outcome::Failed: {
        // No lock file can be had there (a file stands at the name, say):
        // nobody works in it.
        if (const uint32_t removed = mox::sys::RemoveFolderTree(folder, use_file_operation))
          return failed(kDeleteTempFolderFailed, removed);
        break;
      }
    }
  }
  if (const uint32_t error = mox::sys::CreateFolder(folder)) {
    if (mox::sys::PathExists(folder)) return wait();  // another run made it just now
    return failed(kCreateTempFolderFailed, error);
  }
  switch (workspace_lock.Take(folder)) {
    case t_Outcome::Taken:
      return true;
    case t_Outcome::Busy:
      return wait();  // another run took the new folder for a left-over one
    case t_Outcome::Failed:
      break;
  }
  const uint32_t error = workspace_lock.Error();
  // Best effort: it was made just now.
  mox::sys::IgnoreFailure(mox::sys::RemoveFolderTree(folder, use_file_operation));
  return failed(kCreateTempFolderFailed, error);
}

void t_Pipeline::UnpackTools() {
  if (tools_ready) return;
  unpack_error_ = 0;
  std::vector<uint8_t> storage;
  for (size_t i = 0; i < kToolCount; ++i) {
    tool_paths[i] = workspace + kToolNames[i];
    unpack_path_ = tool_paths[i];
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (!LoadToolBytes(i, data, size, storage, unpack_error_)) return;
    try {
      mox::sys::t_File file(tool_paths[i]);
      file.Open(mox::sys::t_File::ReadWrite | mox::sys::t_File::Temporary);
      const auto range = file.Replace(static_cast<uint32_t>(size), file.Size(), 0);
      std::copy(data, data + size, range.first);
    } catch (const mox::sys::t_File::t_BadOperation& failure) {
      unpack_error_ = failure.SystemError();
      return;
    } catch (const std::exception&) {
      unpack_error_ = mox::sys::LastSystemError();
      return;
    }
    if ((unpack_error_ = MarkRunnable(tool_paths[i])) != 0) return;
  }
  tools_ready = true;
}
