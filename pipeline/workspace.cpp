// The workspace of a task: a folder "TEMP Kivra Encoder" inside the source's
// own folder, holding fresh copies of the tools, a hard link to the source and
// every intermediate file. Hard links need one volume, and the workspace lies
// beside both the source and the result.
#include <exception>
#include <vector>

#include "texts/texts.h"
#include "pipeline/engine.h"
#include "pipeline/pipeline.h"
#include "pipeline/task.h"
#include "pipeline/tools.h"
#include "sys/clock.h"
#include "sys/file.h"
#include "sys/paths.h"

namespace {

constexpr const wchar_t* kWorkspaceName = L"TEMP " L"Kivra Encoder";

}  // namespace

void t_Pipeline::Prepare() {
  t_Task& task = *active_task;
  task.started = mox::sys::NowSeconds();
  task.state = Processing;
  task.stage_text = ResourceText(text_id::kPreparing);

  if (task.source_kind == NotSupported) return Fail(kUnsupportedFileType, 0);
  if (task.path_problem) return Fail(kSourcePathProblem, 0);

  workspace = task.folder + kWorkspaceName + mox::sys::kPathSeparator;

  if (mox::sys::PathExists(workspace)) {
    const int32_t removed = mox::sys::RemoveFolderTree(workspace, Owner().windows7_or_later);
    if (removed < 0) return Fail(kDeleteTempFolderFailed, static_cast<uint32_t>(removed));
  }
  if (const uint32_t error = mox::sys::CreateFolder(workspace)) return Fail(kCreateTempFolderFailed, error);

  UnpackTools();
  if (!tools_ready) return Fail(kUnpackToolsFailed, unpack_error_);

  avi_link = workspace + L"src.avi";
  script_link = avi_link;
  script_link.back() = L's';
  source_link = task.source_kind == AviFile ? avi_link : script_link;
  if (const uint32_t error = mox::sys::MakeHardLink(source_link, task.source_path))
    return Fail(kHardLinkFailed, error);

  stats_file = source_link + L".stats";
  video_file = workspace + L"v.mp4";
  wav_file = workspace + L"a.wav";
  aac_file = workspace + L"a.mp4";
  final_file = workspace + L"out.mp4";
  result_path = task.folder + task.output_name + L".mp4";

  SetNextStage(task.source_kind == AviFile ? &t_Pipeline::Analyse : &t_Pipeline::WrapScript);
}

void t_Pipeline::UnpackTools() {
  if (tools_ready) return;
  unpack_error_ = 0;
  std::vector<uint8_t> storage;
  for (size_t i = 0; i < kToolCount; ++i) {
    tool_paths[i] = workspace + kToolNames[i];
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
