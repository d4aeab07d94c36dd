// SPDX-License-Identifier: GPL-2.0-or-later
// A lock on a folder that one run of the program works in: an exclusive lock
// on a file inside it, held through one open handle. The lock dies with the
// process that holds it, so a folder whose lock can be taken was left behind
// by a run that has ended, and may be removed.
//
// POSIX: an open file description lock (fcntl F_OFD_SETLK) on
// "encoder.lock", so two holders in one process exclude each other as two
// processes do. Windows: the file
// opened without any sharing and deleted when the handle closes, so nobody
// else can open it, nor delete it or the folder it lies in.
#pragma once
#include <cstdint>
#include <string>

#include "sys/status.h"

namespace mox::sys {

class t_FolderLock {
 public:
  enum class t_Outcome { Taken, Busy, Failed };

  t_FolderLock() = default;
  ~t_FolderLock() { Release(); }
  t_FolderLock(t_FolderLock&& other) noexcept : handle_(other.handle_), error_(other.error_) {
    other.handle_ = kNone;
  }
  t_FolderLock& operator=(t_FolderLock&& other) noexcept {
    if (this != &other) {
      Release();
      handle_ = other.handle_;
      error_ = other.error_;
      other.handle_ = kNone;
    }
    return *this;
  }
  t_FolderLock(const t_FolderLock&) = delete;
  t_FolderLock& operator=(const t_FolderLock&) = delete;

  // Takes the lock of `folder` (ending with the separator) without waiting,
  // making its lock file when missing. Busy: another holder has it, or the
  // lock file was being removed by its holder. Failed: no lock file can be
  // opened there (no such folder, or a link standing in its place); Error()
  // tells the system error. A held lock is released first.
  [[nodiscard]] t_Outcome Take(const std::wstring& folder);
  bool Held() const { return handle_ != kNone; }
  t_SystemError Error() const { return error_; }
  void Release();

  // Removes `folder` with everything in it (RemoveFolderTree) and lets go of
  // the lock, in the order the platform needs: POSIX removes while holding,
  // Windows must close the lock file before its folder can go. Returns what
  // RemoveFolderTree returns.
  t_SystemError RemoveFolderAndRelease(const std::wstring& folder, bool use_file_operation);

  static constexpr const wchar_t* kFileName = L"encoder.lock";

 private:
  static constexpr intptr_t kNone = -1;
  intptr_t handle_ = kNone;  // POSIX descriptor or Windows HANDLE
  t_SystemError error_;
};

}  // namespace mox::sys
