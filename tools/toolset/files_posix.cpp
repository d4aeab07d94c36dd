// SPDX-License-Identifier: GPL-2.0-or-later
// File helpers on POSIX: names are bytes, the temporary file comes from
// mkstemps, the rename is atomic.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sys/fd_posix.h"
#include "tools/toolset/files.h"
#include "tools/toolset/messages.h"

namespace mox::toolset {

std::string LastErrorText() { return std::strerror(errno); }

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

t_File OpenFile(const std::string& path, const char* mode, std::string& error) {
  t_File file(std::fopen(path.c_str(), mode));
  if (!file) error = "cannot open " + path + ": " + LastErrorText();
  return file;
}

bool CloseFile(t_File& file, std::string& error) {
  if (!file) return true;
  bool ok = std::fflush(file.get()) == 0 && fsync(fileno(file.get())) == 0;
  if (!ok) error = LastErrorText();
  const bool closed = std::fclose(file.release()) == 0;
  if (ok && !closed) error = LastErrorText();
  return ok && closed;
}

bool SeekFile(FILE* file, uint64_t offset) { return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0; }
bool SeekFileEnd(FILE* file) { return fseeko(file, 0, SEEK_END) == 0; }
int64_t TellFile(FILE* file) { return ftello(file); }

t_TempFile::t_TempFile(const std::string& destination, const std::string& suffix,
                       const std::string& mode_from)
    : destination_(destination) {
  std::string pattern = destination + ".ke-XXXXXX" + suffix;
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const mox::sys::t_Fd fd(mkstemps(name.data(), static_cast<int>(suffix.size())));
  if (!fd.Valid()) {
    error_ = "cannot create a temporary file beside " + destination + ": " + std::strerror(errno);
    return;
  }
  // mkstemps makes the file private (0600); the result should carry the
  // permissions a plainly created file (or the file it replaces) would have.
  mode_t mode;
  struct stat info;
  if (!mode_from.empty() && stat(mode_from.c_str(), &info) == 0) {
    mode = info.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd.Get(), mode);
  path_ = name.data();
}

t_TempFile::~t_TempFile() {
  if (!path_.empty()) unlink(path_.c_str());
}

bool t_TempFile::Commit() {
  if (path_.empty()) return false;
  // A write the disk could not take may only show when the data reaches it.
  mox::sys::t_Fd fd(open(path_.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid() || fsync(fd.Get()) != 0) {
    Complain("cannot write " + destination_ + ": " + std::strerror(errno));
    return false;
  }
  fd.Close();
  if (rename(path_.c_str(), destination_.c_str()) != 0) {
    Complain("cannot rename " + path_ + " to " + destination_ + ": " + std::strerror(errno));
    return false;
  }
  path_.clear();
  return true;
}

}  // namespace mox::toolset
