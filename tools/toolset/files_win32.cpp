// SPDX-License-Identifier: GPL-2.0-or-later
// File helpers on Windows: UTF-8 names are widened for the wide-character
// calls, the temporary file is created exclusively under a random name, and
// the rename replaces the destination and is written through.
#include <windows.h>

#include <io.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "sys/handle_win32.h"
#include "sys/text.h"
#include "tools/toolset/files.h"
#include "tools/toolset/messages.h"

namespace mox::toolset {

namespace {

std::wstring Wide(const std::string& text) { return mox::sys::FromUtf8(text); }

std::string SystemMessage(DWORD code) {
  mox::sys::t_LocalMemory<wchar_t> buffer;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, code, 0, reinterpret_cast<wchar_t*>(buffer.Receive()), 0, nullptr);
  std::string text;
  if (buffer) {
    text = mox::sys::ToUtf8(buffer.Get());
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text.empty() ? "error " + std::to_string(code) : text;
}

}  // namespace

std::string LastErrorText() {
  // The C library keeps errno, the system its own code; take what is set.
  const DWORD code = GetLastError();
  if (code != 0) return SystemMessage(code);
  return std::strerror(errno);
}

bool FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

t_File OpenFile(const std::string& path, const char* mode, std::string& error) {
  SetLastError(0);
  t_File file(_wfopen(Wide(path).c_str(), Wide(mode).c_str()));
  if (!file) error = "cannot open " + path + ": " + LastErrorText();
  return file;
}

bool CloseFile(t_File& file, std::string& error) {
  if (!file) return true;
  SetLastError(0);
  bool ok = std::fflush(file.get()) == 0 &&
            FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file.get())))) != 0;
  if (!ok) error = LastErrorText();
  const bool closed = std::fclose(file.release()) == 0;
  if (ok && !closed) error = LastErrorText();
  return ok && closed;
}

bool SeekFile(FILE* file, uint64_t offset) { return _fseeki64(file, static_cast<int64_t>(offset), SEEK_SET) == 0; }
bool SeekFileEnd(FILE* file) { return _fseeki64(file, 0, SEEK_END) == 0; }
int64_t TellFile(FILE* file) { return _ftelli64(file); }

t_TempFile::t_TempFile(const std::string& destination, const std::string& suffix, const std::string&)
    : destination_(destination) {
  std::random_device random;
  const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = destination + ".ke-";
    for (int i = 0; i < 6; ++i) name += kDigits[random() % 36];
    name += suffix;
    const mox::sys::t_FileHandle handle(
        CreateFileW(Wide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle) {
      path_ = name;
      return;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  error_ = "cannot create a temporary file beside " + destination + ": " + SystemMessage(GetLastError());
}

t_TempFile::~t_TempFile() {
  if (!path_.empty()) DeleteFileW(Wide(path_).c_str());
}

bool t_TempFile::Commit() {
  if (path_.empty()) return false;
  // A write the disk could not take may only show when the data reaches it.
  {
    const mox::sys::t_FileHandle handle(CreateFileW(Wide(path_).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle || !FlushFileBuffers(handle.Get())) {
      // Read before the owner closes the handle, which may change it.
      Complain("cannot write " + destination_ + ": " + SystemMessage(GetLastError()));
      return false;
    }
  }  // closed before the rename: the file cannot be renamed while it is open
  if (!MoveFileExW(Wide(path_).c_str(), Wide(destination_).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    Complain("cannot rename " + path_ + " to " + destination_ + ": " + SystemMessage(GetLastError()));
    return false;
  }
  path_.clear();
  return true;
}

}  // namespace mox::toolset
