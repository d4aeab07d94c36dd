// SPDX-License-Identifier: GPL-2.0-or-later
#include "sys/regular_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sys/fd_posix.h"
#include "sys/paths.h"
#include "sys/text.h"

namespace mox::sys {

t_ReadStatus ReadRegularFile(const std::wstring& path, uint64_t max_size, std::string& bytes, uint64_t& size,
                             t_SystemError& error) {
  bytes.clear();
  size = 0;
  error = kSuccess;
  const std::string native = ToSystemName(path);
  struct stat st{};
  if (path.empty() || stat(native.c_str(), &st) != 0) {
    error = path.empty() ? t_SystemError(ENOENT) : LastSystemError();
    return error.Code() == ENOENT || error.Code() == ENOTDIR ? t_ReadStatus::Missing : t_ReadStatus::Unreadable;
  }
  if (!S_ISREG(st.st_mode)) return t_ReadStatus::NotRegular;
  // Something else may take the name between the look and the open: opening
  // without blocking never waits for a FIFO's writer, and the open file is
  // looked at again.
  const t_Fd fd(open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.Valid()) {
    error = LastSystemError();
    return error.Code() == ENOENT ? t_ReadStatus::Missing : t_ReadStatus::Unreadable;
  }
  t_ReadStatus status = t_ReadStatus::Read;
  if (fstat(fd.Get(), &st) != 0) {
    error = LastSystemError();
    status = t_ReadStatus::Unreadable;
  } else if (!S_ISREG(st.st_mode)) {
    status = t_ReadStatus::NotRegular;
  } else if ((size = static_cast<uint64_t>(st.st_size)) > max_size) {
    status = t_ReadStatus::TooLarge;
  } else {
    char buffer[65536];
    for (;;) {
      const ssize_t got = read(fd.Get(), buffer, sizeof buffer);
      if (got > 0) {
        bytes.append(buffer, static_cast<size_t>(got));
        size = bytes.size();
        // It grew after the look at its size.
        if (size > max_size) {
          status = t_ReadStatus::TooLarge;
          break;
        }
      } else if (got == 0) {
        break;
      } else if (errno != EINTR) {
        error = LastSystemError();
        status = t_ReadStatus::Unreadable;
        break;
      }
    }
  }
  if (status != t_ReadStatus::Read) bytes.clear();
  return status;
}

}  // namespace mox::sys
