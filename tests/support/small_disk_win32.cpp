#include <windows.h>

#include <cstdlib>

#include "sys/text.h"
#include "tests/support/small_disk.h"

namespace ke_test {

t_SmallDisk::t_SmallDisk(uint32_t) {
  // The test run mounts the small file system (its size fixed there) and
  // names its Linux folder; Wine shows the Linux root as drive Z:.
  const char* folder = std::getenv("KE_SMALL_DISK");
  if (folder == nullptr || folder[0] != '/') {
    why_ = "no small disk: KE_SMALL_DISK names none (the test run mounts one only as root)";
    return;
  }
  std::wstring path = L"Z:" + mox::sys::FromUtf8(folder);
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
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
