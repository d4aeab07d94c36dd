// SPDX-License-Identifier: GPL-2.0-or-later
#include "sys/paths.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <atomic>
#include <vector>

#include "sys/fd_posix.h"
#include "sys/text.h"

namespace mox::sys {
namespace {

std::string Native(const std::wstring& path) { return ToSystemName(path); }

// Removes everything inside the open folder `dir_fd` (which it closes).
// Entries are opened relative to their folder with O_NOFOLLOW, so a symbolic
// link is unlinked, never entered, whatever it points at.
int EmptyFolder(t_Fd dir_fd) {
  DIR* dir = fdopendir(dir_fd.Get());
  if (dir == nullptr) return errno;
  dir_fd.Release();  // the stream owns it now
  int first_error = 0;
  while (dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    struct stat st{};
    if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (first_error == 0) first_error = errno;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      t_Fd child(openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!child.Valid() && errno == EACCES) {
        // A folder without read or search rights: give ourselves the rights
        // to empty it, as its owner may.
        // Where that fails too, the open below says why.
        IgnoreFailure(fchmodat(dirfd(dir), name, st.st_mode | S_IRWXU, 0));
        child = t_Fd(openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      }
      int error = child.Valid() ? 0 : errno;
      if (child.Valid()) {
        if ((st.st_mode & S_IWUSR) == 0) fchmod(child.Get(), st.st_mode | S_IRWXU);
        error = EmptyFolder(std::move(child));
      }
      if (error == 0 && unlinkat(dirfd(dir), name, AT_REMOVEDIR) != 0) error = errno;
      if (error != 0 && first_error == 0) first_error = error;
    } else if (unlinkat(dirfd(dir), name, 0) != 0) {
      if (first_error == 0) first_error = errno;
    }
  }
  closedir(dir);
  return first_error;
}

}  // namespace

t_SystemError LastSystemError() { return t_SystemError(static_cast<uint32_t>(errno)); }

bool PathExists(const std::wstring& path) {
  struct stat st{};
  return lstat(Native(path).c_str(), &st) == 0;
}

std::wstring AbsolutePath(const std::wstring& path) {
  if (path.empty()) return path;
  std::wstring absolute;
  if (path[0] != L'/') {
    std::string folder(4096, '\0');
    if (getcwd(folder.data(), folder.size()) == nullptr) return path;
    folder.resize(std::char_traits<char>::length(folder.c_str()));
    absolute = FromSystemName(folder) + L'/';
  }
  absolute += path;
  // ".." follows the system's rule: the folder above what the path up to it
  // names, links followed ("link/.." is the folder above the link's target).
  // The path up to the last ".." is resolved by the system when it exists;
  // what follows has no ".." left.
  const std::wstring dots = L"/..";
  for (size_t at = absolute.rfind(dots); at != std::wstring::npos;) {
    const size_t end = at + dots.size();
    if (end != absolute.size() && absolute[end] != L'/') {
      at = at == 0 ? std::wstring::npos : absolute.rfind(dots, at - 1);
      continue;
    }
    char* resolved = realpath(Native(absolute.substr(0, end)).c_str(), nullptr);
    if (resolved == nullptr) break;  // missing: resolved by the text below
    std::wstring rest = absolute.substr(end);
    absolute = FromSystemName(resolved) + rest;
    free(resolved);
    break;
  }
  // "." (and ".." of a path that does not exist) are resolved by the text:
  // a name, then ".." leave nothing; ".." at the root stays at the root.
  // Repeated separators become one; a trailing one stays.
  std::vector<std::wstring> names;
  size_t start = 0;
  while (start < absolute.size()) {
    size_t end = absolute.find(L'/', start);
    if (end == std::wstring::npos) end = absolute.size();
    const std::wstring name = absolute.substr(start, end - start);
    if (name == L"..") {
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != L".") {
      names.push_back(name);
    }
    start = end + 1;
  }
  std::wstring normal;
  for (const std::wstring& name : names) normal += L'/' + name;
  if (normal.empty() || absolute.back() == L'/') normal += L'/';
  return normal;
}

bool PathIsRegularFile(const std::wstring& path) {
  struct stat st{};
  return stat(Native(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

t_SystemError PathError(const std::wstring& path) {
  struct stat st{};
  return lstat(Native(path).c_str(), &st) == 0 ? kSuccess : LastSystemError();
}

bool PathIsFolder(const std::wstring& path) {
  struct stat st{};
  return stat(Native(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

t_SystemError RemoveFolderTree(const std::wstring& folder, bool /*use_file_operation*/) {
  std::string path = Native(folder);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat st{};
  if (lstat(path.c_str(), &st) != 0) return FailureCodeFromError(errno);
  if (!S_ISDIR(st.st_mode)) {
    // A link (or a file) squatting on the folder's name: remove the name only.
    return unlink(path.c_str()) == 0 ? kSuccess : FailureCodeFromError(errno);
  }
  t_Fd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.Valid()) return FailureCodeFromError(errno);
  const int error = EmptyFolder(std::move(fd));
  if (error != 0) return FailureCodeFromError(static_cast<uint32_t>(error));
  return rmdir(path.c_str()) == 0 ? kSuccess : FailureCodeFromError(errno);
}

t_SystemError CreateFolder(const std::wstring& path) {
  return mkdir(Native(path).c_str(), 0777) == 0 ? kSuccess : LastSystemError();
}

t_SystemError MakeHardLink(const std::wstring& link, const std::wstring& existing) {
  // linkat without AT_SYMLINK_FOLLOW links the name itself, as Windows does.
  return linkat(AT_FDCWD, Native(existing).c_str(), AT_FDCWD, Native(link).c_str(), 0) == 0 ? kSuccess
                                                                                             : LastSystemError();
}

t_SystemError LinkSourceFile(const std::wstring& link, const std::wstring& source) {
  const std::string link_name = Native(link);
  const std::string source_name = Native(source);
  if (linkat(AT_FDCWD, source_name.c_str(), AT_FDCWD, link_name.c_str(), AT_SYMLINK_FOLLOW) == 0) return kSuccess;
  const int error = errno;
  if (error != EPERM && error != EXDEV && error != EMLINK && error != EOPNOTSUPP)
    return t_SystemError(static_cast<uint32_t>(error));
  // The source stays only read either way; a symbolic link does not need its
  // owner's consent. It points at the resolved file, so that it works from
  // inside the workspace whatever links and relative names led there.
  char* resolved = realpath(source_name.c_str(), nullptr);
  if (resolved == nullptr) return LastSystemError();
  const int result = symlink(resolved, link_name.c_str());
  const int symlink_error = errno;
  free(resolved);
  return result == 0 ? kSuccess : t_SystemError(static_cast<uint32_t>(symlink_error));
}

t_SystemError ProbeFileName(const std::wstring& path) {
  const std::string name = Native(path);
  struct stat st {};
  if (lstat(name.c_str(), &st) == 0) {
    // A link at the name is replaced as a link, whatever it points to.
    return S_ISDIR(st.st_mode) ? kFolderInTheWay : kSuccess;
  }
  if (errno != ENOENT) return LastSystemError();
  // The name itself is never created: another run may rename its finished
  // result onto it at any moment. A name of the same length in the same
  // folder, which no other writer uses, tells whether the folder takes a
  // new file of such a name.
  const size_t slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
  const size_t length = name.size() - folder.size();
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string probe = ".ke-probe-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    if (probe.size() < length) probe.append(length - probe.size(), 'x');
    const std::string probe_path = folder + probe;
    t_Fd fd(open(probe_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600));
    if (!fd.Valid()) {
      if (errno == EEXIST) continue;
      return LastSystemError();
    }
    fd.Close();
    return unlink(probe_path.c_str()) == 0 ? kSuccess : LastSystemError();
  }
  return t_SystemError(EEXIST);
}

t_SystemError DeleteFilePath(const std::wstring& path) {
  return unlink(Native(path).c_str()) == 0 ? kSuccess : LastSystemError();
}

t_SystemError RenameReplacing(const std::wstring& from, const std::wstring& to) {
  return std::rename(Native(from).c_str(), Native(to).c_str()) == 0 ? kSuccess : LastSystemError();
}

t_SystemError CopyToNewFile(const std::wstring& from, const std::wstring& to) {
  const t_Fd in(open(Native(from).c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.Valid()) return LastSystemError();
  t_Fd out(open(Native(to).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644));
  if (!out.Valid()) return LastSystemError();
  int error = 0;
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t got = read(in.Get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (got == 0) break;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = write(out.Get(), buffer.data() + done, static_cast<size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        error = errno;
        break;
      }
      done += put;
    }
    if (error != 0) break;
  }
  if (error == 0 && fsync(out.Get()) != 0) error = errno;
  if (out.CloseChecked() != 0 && error == 0) error = errno;
  if (error != 0) unlink(Native(to).c_str());
  return t_SystemError(static_cast<uint32_t>(error));
}

bool LastWriteTime(const std::wstring& path, int64_t& time) {
  struct stat st {};
  if (stat(Native(path).c_str(), &st) != 0) return false;
  time = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

bool SourceChangeTime(const std::wstring& path, int64_t& time) {
  struct stat st {};
  if (stat(Native(path).c_str(), &st) != 0) return false;
  const int64_t written = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  const int64_t changed = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t now_time = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
  time = written > now_time && changed < written ? changed : written;
  return true;
}

bool SecondsSinceLastWrite(const std::wstring& path, int64_t& seconds) {
  struct stat st {};
  if (stat(Native(path).c_str(), &st) != 0) return false;
  seconds = static_cast<int64_t>(time(nullptr)) - static_cast<int64_t>(st.st_mtim.tv_sec);
  return true;
}

}  // namespace mox::sys
