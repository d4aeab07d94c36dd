// SPDX-License-Identifier: GPL-2.0-or-later
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "sys/text.h"
#include "tests/support/temp_folder.h"

namespace ke_test {

bool SetReadOnly(const std::wstring& path) {
  struct stat st{};
  const std::string native = mox::sys::ToSystemName(path);
  if (stat(native.c_str(), &st) != 0) return false;
  // Clears the write bit of owner, group and others and keeps the rest: 0644 becomes 0444.
  return chmod(native.c_str(), st.st_mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool SetHidden(const std::wstring&) { return true; }

bool MakeFolderLink(const std::wstring& link, const std::wstring& target) {
  // symlink takes the target first, the reverse of this function's parameters.
  return symlink(mox::sys::ToSystemName(target).c_str(), mox::sys::ToSystemName(link).c_str()) == 0;
}

uint64_t FileIdentity(const std::wstring& path) {
  struct stat st{};
  if (stat(mox::sys::ToSystemName(path).c_str(), &st) != 0) return 0;
  // Inode numbers are unique only within one file system, so compare files on the same one. 0
  // means the path could not be read.
  return static_cast<uint64_t>(st.st_ino);
}

bool SetFileAge(const std::wstring& path, int seconds) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  timespec times[2] = {now, now};
  // Access and modification time both move back; the nanoseconds stay as they are.
  times[0].tv_sec -= seconds;
  times[1].tv_sec -= seconds;
  return utimensat(AT_FDCWD, mox::sys::ToSystemName(path).c_str(), times, 0) == 0;
}

}  // namespace ke_test
