// SPDX-License-Identifier: GPL-2.0-or-later
#include "pipeline/tools.h"

#include <cerrno>
#include <sys/stat.h>

#include <exception>

#include "sys/file.h"
#include "sys/module.h"
#include "sys/text.h"

#ifndef KE_TOOLS_FROM_PROGRAM
#define KE_TOOLS_FROM_PROGRAM "../libexec/kivra-encoder/"
#endif

namespace {

using mox::sys::t_SystemError;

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

}  // namespace

// The POSIX tool set lies beside the program in the build, under the table's
// names, and in libexec/kivra-encoder/ beside bin/ once installed.
t_SystemError LoadToolBytes(size_t index, const uint8_t*& data, size_t& size, std::vector<uint8_t>& storage) {
  const std::wstring folder = mox::sys::ProgramFolder();
  t_SystemError error = ReadTool(folder + kToolNames[index], storage);
  if (error.Code() == ENOENT) {
    const std::wstring installed = folder + mox::sys::FromSystemName(KE_TOOLS_FROM_PROGRAM) + kToolNames[index];
    error = ReadTool(installed, storage);
  }
  if (error.Failed()) return error;
  data = storage.data();
  size = storage.size();
  return mox::sys::kSuccess;
}

t_SystemError MarkRunnable(const std::wstring& path) {
  return chmod(mox::sys::ToSystemName(path).c_str(), 0755) == 0 ? mox::sys::kSuccess
                                                                : t_SystemError(static_cast<uint32_t>(errno));
}

// A collected process holds no file: the workspace can go at once.
std::chrono::milliseconds WorkspaceReleaseWait() { return std::chrono::milliseconds(0); }
