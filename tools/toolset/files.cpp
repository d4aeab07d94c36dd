#include "tools/toolset/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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
  if (rename(path_.c_str(), destination_.c_str()) != 0) {
    Complain("cannot rename " + path_ + " to " + destination_ + ": " + std::strerror(errno));
    return false;
  }
  path_.clear();
  return true;
}

}  // namespace mox::toolset
