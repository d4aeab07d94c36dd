// SPDX-License-Identifier: GPL-2.0-or-later
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "desktop/journal.h"
#include "sys/fd_posix.h"
#include "sys/status.h"

// Finds, reads, replaces and removes the journal file with POSIX calls. A relative or unset
// XDG_STATE_HOME falls back to HOME, and an unusable HOME gives an empty path. Writing goes
// through a second file named with ".new", which is removed when a later step fails, so the old
// journal stays until the rename.
std::string JournalPath() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string folder;
  if (state != nullptr && state[0] == '/') {
    folder = state;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return {};
    folder = std::string(home) + "/.local/state";
  }
  return folder + "/kivra-encoder/queue";
}

bool ReadJournalFile(const std::string& path, std::string& bytes, bool& missing) {
  missing = false;
  const mox::sys::t_Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) {
    // Only ENOENT counts as missing; a file that exists but may not be opened returns false with
    // `missing` unset.
    missing = errno == ENOENT;
    return false;
  }
  bytes.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd.Get(), buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

namespace {

// Makes each folder of `path` that is missing, the user's alone.
bool MakeFolders(const std::string& path) {
  // The search starts at 1 to skip the root's slash, and the last part is left out as the file's
  // name: /home/a/queue makes /home and /home/a.
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Reads errno, so it must be called before any cleanup that could change it.
std::string Why(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

bool WriteJournalFile(const std::string& path, const std::string& bytes, std::string& error) {
  if (!MakeFolders(path)) {
    error = Why("cannot make the folder");
    return false;
  }
  const std::string fresh = path + ".new";
  // O_TRUNC empties what an interrupted write left behind, and O_NOFOLLOW makes the open fail if
  // the name is a symbolic link.
  mox::sys::t_Fd fd(open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.Valid()) {
    error = Why("cannot create the file");
    return false;
  }
  size_t done = 0;
  // write may take only part of the bytes, so each round continues after those already taken.
  while (done < bytes.size()) {
    const ssize_t n = write(fd.Get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = Why("cannot write");
      fd.Close();
      unlink(fresh.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // On the disk before it takes the old one's place: after a power loss the
  // journal is the old one or the new one, never half of one.
  if (fsync(fd.Get()) != 0 || fd.CloseChecked() != 0) {
    error = Why("cannot write");
    fd.Close();
    unlink(fresh.c_str());
    return false;
  }
  // Both names are in the same folder, so the rename swaps the file in one step.
  if (rename(fresh.c_str(), path.c_str()) != 0) {
    error = Why("cannot replace the file");
    unlink(fresh.c_str());
    return false;
  }
  // The rename is an entry in the folder, which needs its own fsync to last through a power loss.
  const std::string folder = path.substr(0, path.rfind('/'));
  const mox::sys::t_Fd folder_fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Best effort: the journal itself is on the disk already.
  if (folder_fd.Valid()) mox::sys::IgnoreFailure(fsync(folder_fd.Get()));
  return true;
}

bool RemoveJournalFile(const std::string& path, std::string& error) {
  if (unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  error = Why("cannot remove the file");
  return false;
}
