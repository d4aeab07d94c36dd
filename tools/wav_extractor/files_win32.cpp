// SPDX-License-Identifier: GPL-2.0-or-later
// The extractor on Windows files: CreateFileW, GetFileSizeEx, ReadFile,
// WriteFile, SetFilePointerEx; the handles held by their owner.
#include <windows.h>

#include "sys/handle_win32.h"
#include "tools/wav_extractor/extractor.h"

namespace wav_extractor {
namespace {

uint32_t Error(uint32_t fallback) {
  const DWORD error = GetLastError();
  return error != 0 ? error : fallback;
}

using mox::sys::t_FileHandle;

uint32_t SeekTo(HANDLE file, uint64_t position) {
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(position);
  return SetFilePointerEx(file, distance, nullptr, FILE_BEGIN) ? 0 : Error(ERROR_SEEK);
}

class t_FileInput : public t_Input {
 public:
  uint32_t Open(const std::wstring& path, uint64_t& size) {
    file_.Reset(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file_) return Error(ERROR_OPEN_FAILED);
    LARGE_INTEGER length;
    if (!GetFileSizeEx(file_.Get(), &length)) return Error(ERROR_READ_FAULT);
    size = static_cast<uint64_t>(length.QuadPart);
    return 0;
  }
  uint32_t Read(uint8_t* buffer, uint32_t count) override {
    DWORD read = 0;
    if (!ReadFile(file_.Get(), buffer, count, &read, nullptr)) return Error(ERROR_READ_FAULT);
    // A short read is the end of the file inside a chunk; ReadFile reports no
    // error for it.
    return read == count ? 0 : kExitShortRead;
  }
  uint32_t Seek(uint64_t position) override { return SeekTo(file_.Get(), position); }

 private:
  t_FileHandle file_;
};

class t_FileOutput : public t_Output {
 public:
  explicit t_FileOutput(std::wstring path) : path_(std::move(path)) {}
  uint32_t Create() override {
    // The input is held with read sharing only, so an output that is the input
    // itself (or a link to it) fails here with a sharing violation and the
    // source stays untouched.
    file_.Reset(CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    return file_ ? 0 : Error(ERROR_OPEN_FAILED);
  }
  uint32_t Write(const uint8_t* bytes, uint32_t count) override {
    DWORD written = 0;
    if (!WriteFile(file_.Get(), bytes, count, &written, nullptr)) return Error(ERROR_WRITE_FAULT);
    return written == count ? 0 : kExitShortWrite;
  }
  uint32_t WriteAt(uint64_t position, const uint8_t* bytes, uint32_t count) override {
    if (const uint32_t failure = SeekTo(file_.Get(), position)) return failure;
    return Write(bytes, count);
  }
  // The one close whose failure matters (a write the disk could not take):
  // the handle is taken from its owner and closed here.
  uint32_t Close() override { return CloseHandle(file_.Take()) ? 0 : Error(ERROR_WRITE_FAULT); }

 private:
  std::wstring path_;
  t_FileHandle file_;
};

}  // namespace

uint32_t Run(const std::vector<std::wstring>& arguments) {
  t_Arguments parsed;
  if (const uint32_t failure = ParseArguments(arguments, parsed)) return failure;
  t_FileInput input;
  uint64_t size = 0;
  if (const uint32_t failure = input.Open(parsed.input, size)) return failure;
  t_FileOutput output(parsed.output);
  return Extract(input, size, output, parsed.streams_to_skip);
}

}  // namespace wav_extractor
