// SPDX-License-Identifier: GPL-2.0-or-later
#include "desktop/instance_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

// Keeps one window for each user: a lock on an open file marks the start that holds the place, and
// another start sends its paths over a Unix socket and waits for a one-byte answer. The runtime
// folder is accepted only when it is an absolute path to a real folder that the user owns and
// nobody else can enter; otherwise the result is empty and `why` tells the reason. A message is a
// count, then each path's length and bytes.
std::string UserRuntimeFolder(std::string& why) {
  const char* folder = std::getenv("XDG_RUNTIME_DIR");
  if (folder == nullptr || folder[0] == '\0') {
    why = "XDG_RUNTIME_DIR is not set: there is no folder of the user's own for the window's socket";
    return {};
  }
  if (folder[0] != '/') {
    why = std::string("XDG_RUNTIME_DIR is not an absolute path: ") + folder;
    return {};
  }
  struct stat status {};
  if (lstat(folder, &status) != 0 || !S_ISDIR(status.st_mode)) {
    why = std::string("XDG_RUNTIME_DIR does not name a folder: ") + folder;
    return {};
  }
  if (status.st_uid != getuid() || (status.st_mode & 077) != 0) {
    why = std::string("XDG_RUNTIME_DIR belongs to another user or is open to others: ") + folder;
    return {};
  }
  return folder;
}

// The descriptor is not inherited by the tools the window starts: a tool
// left behind must not keep the next start from becoming the window.
bool t_InstanceLock::TryTake(const std::string& path) {
  if (fd_.Valid()) return true;
  mox::sys::t_Fd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.Valid()) return false;
  // A lock of the open file (not of the process), so that two opens in one
  // process exclude each other as two processes do; it goes with the file.
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (fcntl(fd.Get(), F_OFD_SETLK, &whole) != 0) return false;
  fd_ = std::move(fd);
  return true;
}

namespace {

// Lowest byte first on every machine: 258 is written as 02 01 00 00.
void PutNumber(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

bool GetNumber(const std::string& in, size_t& at, uint32_t& value) {
  // `at` never passes the end of `in`, so the subtraction cannot wrap.
  if (in.size() - at < 4) return false;
  value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  at += 4;
  return true;
}

// A hand-over carries a command line's worth of paths.
constexpr uint32_t kMostPaths = 1u << 20;
constexpr uint32_t kLongestPath = 1u << 16;

// A stream socket may take only part of the bytes, so the rest is sent again from `done`.
// MSG_NOSIGNAL turns a closed far end into an error instead of a SIGPIPE that would end the
// program.
bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// The single path "/a" becomes ten bytes: 01 00 00 00, 02 00 00 00, then the two characters.
// Lengths are counted in bytes and no closing zero is sent.
std::string EncodeHandOver(const std::vector<std::string>& paths) {
  std::string out;
  PutNumber(out, static_cast<uint32_t>(paths.size()));
  for (const std::string& path : paths) {
    PutNumber(out, static_cast<uint32_t>(path.size()));
    out += path;
  }
  return out;
}

// False with `bad` clear means the bytes end too early, so the caller can gather more and decode
// again from the start; false with `bad` set means a number is over its limit and more bytes
// cannot help. `paths` changes only on success.
bool DecodeHandOver(const std::string& bytes, std::vector<std::string>& paths, bool& bad) {
  bad = false;
  size_t at = 0;
  uint32_t count = 0;
  if (!GetNumber(bytes, at, count)) return false;
  if (count > kMostPaths) {
    bad = true;
    return false;
  }
  std::vector<std::string> read;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t size = 0;
    if (!GetNumber(bytes, at, size)) return false;
    if (size > kLongestPath) {
      bad = true;
      return false;
    }
    if (bytes.size() - at < size) return false;
    read.emplace_back(bytes, at, size);
    at += size;
  }
  paths = std::move(read);
  return true;
}

t_HandOver HandOverPaths(const std::string& socket_path, const std::vector<std::string>& paths,
                         const std::function<bool()>& window_gone) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socket_path.size() >= sizeof(address.sun_path)) return t_HandOver::NoWindow;
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  const mox::sys::t_Fd socket_fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket_fd.Valid()) return t_HandOver::NoWindow;
  const int fd = socket_fd.Get();
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return t_HandOver::NoWindow;
  // The message fits the socket's buffer or waits there for a busy window:
  // the window reads it when its loop comes round.
  if (!WriteAll(fd, EncodeHandOver(paths))) return t_HandOver::NoWindow;
  for (;;) {
    pollfd watch{fd, POLLIN, 0};
    const int ready = poll(&watch, 1, 500);
    if (ready < 0 && errno != EINTR) return t_HandOver::NoWindow;
    if (ready > 0) {
      char answer = 0;
      const ssize_t n = recv(fd, &answer, 1, 0);
      if (n == 1 && answer == '1') return t_HandOver::Taken;
      if (n == 0 || (n < 0 && errno != EINTR)) return t_HandOver::NoWindow;  // the window went
      continue;
    }
    if (window_gone()) return t_HandOver::NoWindow;
  }
}
