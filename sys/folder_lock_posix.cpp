// SPDX-License-Identifier: GPL-2.0-or-later
#include "sys/folder_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "sys/fd_posix.h"
#include "sys/paths.h"
#include "sys/text.h"

namespace mox::sys {

t_FolderLock::t_Outcome t_FolderLock::Take(const std::wstring& folder) {
  Release();
  error_ = kSuccess;
  // The folder is opened without following a link, so that a link standing
  // in its place never leads the lock file into another folder.
  std::string path = ToSystemName(folder);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const t_Fd dir(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.Valid()) {
    error_ = LastSystemError();
    return t_Outcome::Failed;
  }
  const std::string name = ToSystemName(kFileName);
  // Close-on-exec: the tools must not inherit the lock and keep it alive.
  t_Fd fd(openat(dir.Get(), name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (!fd.Valid()) {
    error_ = LastSystemError();
    return t_Outcome::Failed;
  }
  // A lock of the open file description, not of the process: it conflicts
  // with every other open of the file, in this process too, and goes with the
  // last descriptor of this open.
  struct flock whole{};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (fcntl(fd.Get(), F_OFD_SETLK, &whole) != 0) {
    const int error = errno;
    if (error == EAGAIN || error == EACCES) return t_Outcome::Busy;
    error_ = t_SystemError(static_cast<uint32_t>(error));
    return t_Outcome::Failed;
  }
  // The holder removes its folder while it holds the lock: a file opened just
  // before that and locked just after is no longer the folder's lock file.
  struct stat held{}, named{};
  const bool current = fstat(fd.Get(), &held) == 0 &&
                       fstatat(dir.Get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                       held.st_dev == named.st_dev && held.st_ino == named.st_ino;
  if (!current) return t_Outcome::Busy;
  handle_ = fd.Release();
  return t_Outcome::Taken;
}

void t_FolderLock::Release() {
  // Handed back to an owner, which closes it.
  if (handle_ != kNone) t_Fd(static_cast<int>(std::exchange(handle_, kNone))).Close();
}

t_SystemError t_FolderLock::RemoveFolderAndRelease(const std::wstring& folder, bool use_file_operation) {
  // The lock keeps holding on the removed file, so no other run takes the
  // folder for one left behind while it is half removed.
  const t_SystemError result = RemoveFolderTree(folder, use_file_operation);
  Release();
  return result;
}

}  // namespace mox::sys
