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

// Reads the whole tool at `path` into `storage`; 0 or the system error.
uint32_t ReadTool(const std::wstring& path, std::vector<uint8_t>& storage) {
  try {
    mox::sys::t_File file(path);
    file.Open(mox::sys::t_File::ReadOnly);
    if (file.Size() == 0 || file.Size() > UINT32_MAX) return file.Size() == 0 ? ENODATA : EFBIG;
    const auto view = file.View(static_cast<uint32_t>(file.Size()), 0);
    storage.assign(view.first, view.second);
    return 0;
  } catch (const mox::sys::t_File::t_BadOperation& failure) {
    return failure.SystemError();
  } catch (const std::exception&) {
    return EOVERFLOW;
  }
}

}  // namespace

// The POSIX tool set lies beside the program in the build, under the table's
// names, and in libexec/kivra-encoder/ beside bin/ once installed.
bool LoadToolBytes(size_t index, const uint8_t*& data, size_t& size, std::vector<uint8_t>& storage,
                   uint32_t& system_error) {
  const std::wstring folder = mox::sys::ProgramFolder();
  system_error = ReadTool(folder + kToolNames[index], storage);
  if (system_error == ENOENT) {
    const std::wstring installed = folder + mox::sys::FromSystemName(KE_TOOLS_FROM_PROGRAM) + kToolNames[index];
    system_error = ReadTool(installed, storage);
  }
  if (system_error != 0) return false;
  data = storage.data();
  size = storage.size();
  return true;
}

uint32_t MarkRunnable(const std::wstring& path) {
  return chmod(mox::sys::ToSystemName(path).c_str(), 0755) == 0 ? 0 : static_cast<uint32_t>(errno);
}

// A collected process holds no file: the workspace can go at once.
std::chrono::milliseconds WorkspaceReleaseWait() { return std::chrono::milliseconds(0); }
