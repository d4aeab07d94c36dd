// SPDX-License-Identifier: GPL-2.0-or-later
#include "pipeline/tools.h"

#include <cerrno>
#include <sys/stat.h>

#include <array>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "sys/file.h"
#include "sys/module.h"
#include "sys/text.h"

#ifndef KE_TOOLS_FROM_PROGRAM
#define KE_TOOLS_FROM_PROGRAM "../libexec/kivra-encoder/"
#endif

using mox::sys::t_SystemError;

namespace {

// Reads the whole tool at `path` into `storage`; Ok or the system error.
t_SystemError ReadTool(const std::wstring& path, std::vector<uint8_t>& storage) {
  try {
    mox::sys::t_File file(path);
    file.Open(mox::sys::t_File::ReadOnly);
    if (file.Size() == 0 || file.Size() > UINT32_MAX) return t_SystemError(file.Size() == 0 ? ENODATA : EFBIG);
    const auto view = file.View(static_cast<uint32_t>(file.Size()), 0);
    storage.assign(view.first, view.second);
    return mox::sys::kSuccess;
  } catch (const mox::sys::t_File::t_BadOperation& failure) {
    return failure.SystemError();
  } catch (const std::exception&) {
    return t_SystemError(EOVERFLOW);
  }
}

// Reads tool `index` from beside the program (the build) or from
// libexec/kivra-encoder/ beside bin/ (installed); Ok or the system error.
t_SystemError ReadToolFile(size_t index, std::vector<uint8_t>& storage) {
  const std::wstring folder = mox::sys::ProgramFolder();
  t_SystemError error = ReadTool(folder + kToolNames[index], storage);
  if (error.Code() == ENOENT) {
    const std::wstring installed = folder + mox::sys::FromSystemName(KE_TOOLS_FROM_PROGRAM) + kToolNames[index];
    error = ReadTool(installed, storage);
  }
  return error;
}

// The tools read so far. Every workspace gets the same files, and reading
// them again for each task cost as much as writing them. Kept for the rest of
// the process, so that a tool set replaced while the program runs (an
// upgrade) does not mix two versions in one run. A failed read is not kept:
// the next task tries again.
struct t_ToolCache {
  std::mutex lock;
  std::array<std::shared_ptr<const std::vector<uint8_t>>, kToolCount> bytes;
};

t_ToolCache& ToolCache() {
  static t_ToolCache cache;
  return cache;
}

}  // namespace

t_SystemError LoadToolBytes(size_t index, const uint8_t*& data, size_t& size) {
  t_ToolCache& cache = ToolCache();
  const std::lock_guard<std::mutex> hold(cache.lock);
  std::shared_ptr<const std::vector<uint8_t>>& slot = cache.bytes[index];
  if (!slot) {
    auto storage = std::make_shared<std::vector<uint8_t>>();
    if (const t_SystemError error = ReadToolFile(index, *storage); error.Failed()) return error;
    slot = storage;
    // The same program under another name shares its buffer.
    for (const std::shared_ptr<const std::vector<uint8_t>>& other : cache.bytes) {
      if (other && other != slot && *other == *slot) {
        slot = other;
        break;
      }
    }
  }
  data = slot->data();
  size = slot->size();
  return mox::sys::kSuccess;
}

t_SystemError MarkRunnable(const std::wstring& path) {
  return chmod(mox::sys::ToSystemName(path).c_str(), 0755) == 0 ? mox::sys::kSuccess
                                                                : t_SystemError(static_cast<uint32_t>(errno));
}

// A collected process holds no file: the workspace can go at once.
std::chrono::milliseconds WorkspaceReleaseWait() { return std::chrono::milliseconds(0); }
