// SPDX-License-Identifier: GPL-2.0-or-later
// Reading a small file whole, such as the configuration, when it is a plain
// file. Anything else at the path (a folder, a FIFO, a device) is refused
// before it is opened for reading, so that nothing can make the reader wait,
// and so is a file larger than the caller allows, so that no file can make
// the reader take its time or the memory.
#pragma once
#include <cstdint>
#include <string>

#include "sys/status.h"

namespace mox::sys {

enum class t_ReadStatus {
  Read,        // `bytes` holds the whole file
  Missing,     // nothing at the path
  NotRegular,  // a folder, a FIFO, a device or the like
  Unreadable,  // the file exists and could not be read; `error` says why
  TooLarge,    // the file holds more than the limit: not read
};

// Reads the file at `path` into `bytes` when it holds at most `max_size`
// bytes. `size` is the file's size as found (for TooLarge: the size of the
// open file, or what was read when it grew while being read); `error` is the
// system error of a failure (Ok otherwise). A link to a regular file counts as
// one.
[[nodiscard]] t_ReadStatus ReadRegularFile(const std::wstring& path, uint64_t max_size, std::string& bytes,
                                           uint64_t& size, t_SystemError& error);

}  // namespace mox::sys
