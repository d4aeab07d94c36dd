#include "pipeline/tools.h"

#include <cerrno>
#include <sys/stat.h>

#include <exception>

#include "sys/file.h"
#include "sys/module.h"
#include "sys/text.h"

// The POSIX tool set lies beside the program, under the table's names.
bool LoadToolBytes(size_t index, const uint8_t*& data, size_t& size, std::vector<uint8_t>& storage,
                   uint32_t& system_error) {
  try {
    mox::sys::t_File file(mox::sys::ProgramFolder() + kToolNames[index]);
    file.Open(mox::sys::t_File::ReadOnly);
    if (file.Size() == 0 || file.Size() > UINT32_MAX) {
      system_error = file.Size() == 0 ? ENODATA : EFBIG;
      return false;
    }
    const auto view = file.View(static_cast<uint32_t>(file.Size()), 0);
    storage.assign(view.first, view.second);
  } catch (const mox::sys::t_File::t_BadOperation& failure) {
    system_error = failure.SystemError();
    return false;
  } catch (const std::exception&) {
    system_error = EOVERFLOW;
    return false;
  }
  data = storage.data();
  size = storage.size();
  return true;
}

uint32_t MarkRunnable(const std::wstring& path) {
  return chmod(mox::sys::ToSystemName(path).c_str(), 0755) == 0 ? 0 : static_cast<uint32_t>(errno);
}

// A collected process holds no file: the workspace can go at once.
std::chrono::milliseconds WorkspaceReleaseWait() { return std::chrono::milliseconds(0); }
