// SPDX-License-Identifier: GPL-2.0-or-later
#include "sys/folder_lock.h"

#include <windows.h>

#include <utility>

#include "sys/handle_win32.h"
#include "sys/paths.h"

namespace mox::sys {

t_FolderLock::t_Outcome t_FolderLock::Take(const std::wstring& folder) {
  Release();
  error_ = kSuccess;
  // A link or junction standing in the folder's place would lead the lock
  // file into another folder.
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    error_ = t_SystemError(ERROR_CANT_ACCESS_FILE);
    return t_Outcome::Failed;
  }
  const std::wstring path = folder + kFileName;
  // No sharing at all: another opener gets a sharing violation, and neither
  // the file nor its folder can be deleted while the handle is open. The
  // handle is not inheritable, so the tools never hold it; the file goes
  // when the handle closes, also when the process is killed.
  t_FileHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION) return t_Outcome::Busy;
    error_ = t_SystemError(error);
    return t_Outcome::Failed;
  }
  // The portable object keeps the handle as a number while it holds it.
  handle_ = reinterpret_cast<intptr_t>(file.Take());
  return t_Outcome::Taken;
}

void t_FolderLock::Release() {
  // Handed back to an owner of its kind, which closes it.
  if (handle_ != kNone) t_FileHandle(reinterpret_cast<HANDLE>(std::exchange(handle_, kNone))).Reset();
}

t_SystemError t_FolderLock::RemoveFolderAndRelease(const std::wstring& folder, bool use_file_operation) {
  // The open lock file would keep the folder from going: close it first.
  Release();
  return RemoveFolderTree(folder, use_file_operation);
}

}  // namespace mox::sys
