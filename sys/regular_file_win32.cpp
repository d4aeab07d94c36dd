// SPDX-License-Identifier: GPL-2.0-or-later
#include "sys/regular_file.h"

#include <windows.h>

#include "sys/handle_win32.h"

namespace mox::sys {

t_ReadStatus ReadRegularFile(const std::wstring& path, uint64_t max_size, std::string& bytes, uint64_t& size,
                             t_SystemError& error) {
  bytes.clear();
  size = 0;
  error = kSuccess;
  const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error = t_SystemError(path.empty() ? ERROR_FILE_NOT_FOUND : GetLastError());
    return error.Code() == ERROR_FILE_NOT_FOUND || error.Code() == ERROR_PATH_NOT_FOUND ? t_ReadStatus::Missing
                                                                                        : t_ReadStatus::Unreadable;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return t_ReadStatus::NotRegular;
  const t_FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    error = t_SystemError(GetLastError());
    return error.Code() == ERROR_FILE_NOT_FOUND ? t_ReadStatus::Missing : t_ReadStatus::Unreadable;
  }
  // A pipe or a device that took the name is not read: only disk files are.
  t_ReadStatus status = GetFileType(file.Get()) == FILE_TYPE_DISK ? t_ReadStatus::Read : t_ReadStatus::NotRegular;
  LARGE_INTEGER length{};
  if (status == t_ReadStatus::Read) {
    if (!GetFileSizeEx(file.Get(), &length)) {
      error = t_SystemError(GetLastError());
      status = t_ReadStatus::Unreadable;
    } else if ((size = static_cast<uint64_t>(length.QuadPart)) > max_size) {
      status = t_ReadStatus::TooLarge;
    }
  }
  while (status == t_ReadStatus::Read) {
    char buffer[65536];
    DWORD got = 0;
    if (!ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr)) {
      error = t_SystemError(GetLastError());
      status = t_ReadStatus::Unreadable;
    } else if (got == 0) {
      break;
    } else {
      bytes.append(buffer, got);
      size = bytes.size();
      // It grew after the look at its size.
      if (size > max_size) status = t_ReadStatus::TooLarge;
    }
  }
  if (status != t_ReadStatus::Read) bytes.clear();
  return status;
}

}  // namespace mox::sys
