// SPDX-License-Identifier: GPL-2.0-or-later
#include <windows.h>

#include <cstdlib>

#include "sys/text.h"
#include "tests/support/small_disk.h"

namespace ke_test {

t_SmallDisk::t_SmallDisk(uint32_t) {
  // A Windows program cannot make a volume: whoever runs the tests names a
  // folder on a small one (its size is theirs to choose).
  const char* folder = std::getenv("KE_SMALL_DISK");
  if (folder == nullptr || folder[0] == 0) {
    why_ = "no small disk: set KE_SMALL_DISK to a folder on a volume of a few hundred KiB";
    return;
  }
  std::wstring path = mox::sys::FromUtf8(folder);
  if (path.back() != L'\\') path += L'\\';
  // One subfolder per test program run, so that tests running side by side
  // do not meet.
  path += L"run-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
  if (!CreateDirectoryW(path.c_str(), nullptr)) {
    why_ = "no small disk: cannot make a folder in KE_SMALL_DISK (error " + std::to_string(GetLastError()) + ")";
    return;
  }
  path_ = path;
}

t_SmallDisk::~t_SmallDisk() {
  if (path_.empty()) return;
  // The tests remove their files; an emptied folder goes with them.
  RemoveDirectoryW(path_.c_str());
}

}  // namespace ke_test
