// Reading a small file whole, such as the configuration, when it is a plain
// file. Anything else at the path (a folder, a FIFO, a device) is refused
// before it is opened for reading, so that nothing can make the reader wait.
#pragma once
#include <cstdint>
#include <string>

namespace mox::sys {

enum class t_ReadStatus {
  Read,        // `bytes` holds the whole file
  Missing,     // nothing at the path
  NotRegular,  // a folder, a FIFO, a device or the like
  Unreadable,  // the file exists and could not be read; `error` says why
};

// Reads the file at `path` into `bytes`. `error` is the system error of a
// failure (0 otherwise). A link to a regular file counts as one.
t_ReadStatus ReadRegularFile(const std::wstring& path, std::string& bytes, uint32_t& error);

}  // namespace mox::sys
