#include "tools/toolset/files.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "pipeline/mp4_walk.h"
#include "tools/toolset/child.h"

namespace mox::toolset {

std::string OptionSafePath(const std::string& path) {
  if (!path.empty() && path[0] == '-') return "./" + path;
  return path;
}

std::string FfmpegPath(const std::string& path) { return "file:" + path; }

namespace {
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool EqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool EndsWithNoCase(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && EqualsNoCase(text.substr(text.size() - tail.size()), tail);
}

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool CheckMp4File(const std::string& path, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  const t_Mp4Layout layout =
      WalkMp4Boxes(static_cast<uint64_t>(info.st_size), [fd](uint64_t offset, uint8_t* bytes, uint32_t count) {
        return pread(fd, bytes, count, static_cast<off_t>(offset)) == static_cast<ssize_t>(count);
      });
  close(fd);
  if (layout.fault == t_Mp4Fault::None) return true;
  error = DescribeMp4Fault(layout);
  return false;
}

bool CheckNotEmpty(const std::string& path, std::string& error) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    error = "no file was written at " + path + ": " + std::strerror(errno);
    return false;
  }
  if (info.st_size == 0) {
    error = path + " is empty";
    return false;
  }
  return true;
}

t_TempFile::t_TempFile(const std::string& destination, const std::string& suffix,
                       const std::string& mode_from)
    : destination_(destination) {
  std::string pattern = destination + ".ke-XXXXXX" + suffix;
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemps(name.data(), static_cast<int>(suffix.size()));
  if (fd < 0) {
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
  fchmod(fd, mode);
  close(fd);
  path_ = name.data();
}

t_TempFile::~t_TempFile() {
  if (!path_.empty()) unlink(path_.c_str());
}

bool t_TempFile::Commit() {
  if (path_.empty()) return false;
  // A write the disk could not take may only show when the data reaches it.
  const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || fsync(fd) != 0) {
    Complain("cannot write " + destination_ + ": " + std::strerror(errno));
    if (fd >= 0) close(fd);
    return false;
  }
  close(fd);
  if (rename(path_.c_str(), destination_.c_str()) != 0) {
    Complain("cannot rename " + path_ + " to " + destination_ + ": " + std::strerror(errno));
    return false;
  }
  path_.clear();
  return true;
}

bool t_TempFile::CommitMp4() {
  if (path_.empty()) return false;
  std::string error;
  if (!CheckMp4File(path_, error)) {
    Complain("the MP4 file written for " + destination_ + " is incomplete (" + error +
             "); it was not kept. Is the disk full?");
    return false;
  }
  return Commit();
}

}  // namespace mox::toolset
