// SPDX-License-Identifier: GPL-2.0-or-later
// One window per user, decided by a lock rather than a timeout: the start
// that takes the lock (a file in the user's runtime folder, held for the
// window's whole life) becomes the window and listens on a socket beside it;
// every other start hands its paths over that socket and waits for the
// window's answer, however long the window is busy. Should the window end
// before it answers, the waiting start takes the lock and becomes the window
// itself, so the paths are taken exactly once.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "sys/fd_posix.h"

// The user's runtime folder ($XDG_RUNTIME_DIR): set, absolute, a folder
// (not a link) that belongs to the user and that nobody else may enter.
// Empty, with `why` saying what is wrong, when there is none: the socket
// never goes to a folder others share.
std::string UserRuntimeFolder(std::string& why);

// The lock that makes a start the window; released when its owner goes.
class t_InstanceLock {
 public:
  t_InstanceLock() = default;
  // Takes the lock on `path` (made when missing) without waiting; false
  // when another process holds it or the file cannot be opened.
  bool TryTake(const std::string& path);
  bool Held() const { return fd_.Valid(); }

 private:
  mox::sys::t_Fd fd_;
};

// The hand-over's message: a count, then each path as a length and the
// system's bytes (four bytes each, least significant first). The window
// answers with "1" once it has queued them.
std::string EncodeHandOver(const std::vector<std::string>& paths);
// Reads one message from the front of `bytes`; false while it is incomplete.
// A malformed message leaves `bad` set.
bool DecodeHandOver(const std::string& bytes, std::vector<std::string>& paths, bool& bad);

enum class t_HandOver {
  Taken,       // the window answered: the paths are its
  NoWindow,    // no window listens (yet): try the lock again
};
// Connects to the window listening at `socket_path`, sends `paths` and waits
// for its answer; while it waits, `window_gone` is asked every half second
// and the wait ends with NoWindow once it returns true.
t_HandOver HandOverPaths(const std::string& socket_path, const std::vector<std::string>& paths,
                         const std::function<bool()>& window_gone);
