// SPDX-License-Identifier: GPL-2.0-or-later
// The extractor on POSIX files: open, read, lseek, write. The system error
// code is errno.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "sys/fd_posix.h"
#include "sys/text.h"
#include "tools/wav_extractor/extractor.h"

namespace wav_extractor {
namespace {

using mox::sys::t_Fd;

// Must run right after the failed call, before anything else can change errno. The fallback keeps
// a failure from coming back as 0, which callers take for success.
uint32_t Error(uint32_t fallback) { return errno != 0 ? static_cast<uint32_t>(errno) : fallback; }

class t_FileInput : public t_Input {
 public:
  // Sets `size` and the file's identity only on success; Extract uses `size` as the end of the
  // outermost chunk level.
  uint32_t Open(const std::wstring& path, uint64_t& size) {
    file_ = t_Fd(::open(mox::sys::ToSystemName(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!file_.Valid()) return Error(EIO);
    struct stat st {};
    if (::fstat(file_.Get(), &st) != 0) return Error(EIO);
    // open() with O_RDONLY succeeds on a directory, so it has to be refused here.
    if (S_ISDIR(st.st_mode)) return EISDIR;
    size = static_cast<uint64_t>(st.st_size);
    device_ = st.st_dev;
    inode_ = st.st_ino;
    return 0;
  }
  uint32_t Read(uint8_t* buffer, uint32_t count) override {
    // read() may deliver less than asked, so this loops until `count` is used up; a count of 0
    // succeeds without touching the file.
    while (count > 0) {
      const ssize_t n = ::read(file_.Get(), buffer, count);
      if (n < 0) {
        if (errno == EINTR) continue;
        return Error(EIO);
      }
      if (n == 0) return kExitShortRead;  // the file ends inside a chunk
      buffer += n;
      count -= static_cast<uint32_t>(n);
    }
    return 0;
  }
  uint32_t Seek(uint64_t position) override {
    // off_t is signed, and a larger position would turn negative. Seeking past the end succeeds;
    // the next Read then returns kExitShortRead.
    if (position > static_cast<uint64_t>(INT64_MAX)) return EOVERFLOW;
    return ::lseek(file_.Get(), static_cast<off_t>(position), SEEK_SET) < 0 ? Error(EIO) : 0;
  }
  // Device and inode together identify the open file; t_FileOutput::Create compares them with its
  // own.
  dev_t device_ = 0;
  ino_t inode_ = 0;

 private:
  t_Fd file_;
};

class t_FileOutput : public t_Output {
 public:
  t_FileOutput(std::wstring path, const t_FileInput& input) : path_(std::move(path)), input_(input) {}
  uint32_t Create() override {
    // Opened without truncation first: if the output is the input itself
    // (the same path, or a link to it), the source must stay untouched.
    file_ = t_Fd(::open(mox::sys::ToSystemName(path_).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
    if (!file_.Valid()) return Error(EIO);
    struct stat st {};
    if (::fstat(file_.Get(), &st) != 0) return Error(EIO);
    if (st.st_dev == input_.device_ && st.st_ino == input_.inode_) return EBUSY;
    // Only regular files are truncated, since ftruncate() fails on devices such as /dev/null.
    if (S_ISREG(st.st_mode) && ::ftruncate(file_.Get(), 0) != 0) return Error(EIO);
    return 0;
  }
  uint32_t Write(const uint8_t* bytes, uint32_t count) override {
    while (count > 0) {
      const ssize_t n = ::write(file_.Get(), bytes, count);
      if (n < 0 && errno == EINTR) continue;
      // A write of 0 bytes sets no errno, and retrying it could loop forever.
      if (n <= 0) return n < 0 ? Error(EIO) : kExitShortWrite;
      bytes += n;
      count -= static_cast<uint32_t>(n);
    }
    return 0;
  }
  uint32_t WriteAt(uint64_t position, const uint8_t* bytes, uint32_t count) override {
    // The position is not restored, so a plain Write afterwards would continue from here; the walk
    // patches offsets 4 and 40 only after its last flush.
    if (::lseek(file_.Get(), static_cast<off_t>(position), SEEK_SET) < 0) return Error(EIO);
    return Write(bytes, count);
  }
  uint32_t Close() override { return file_.CloseChecked() != 0 ? Error(EIO) : 0; }

 private:
  std::wstring path_;
  // Held by reference, so the input must outlive the output; Run declares it first.
  const t_FileInput& input_;
  t_Fd file_;
};

}  // namespace

uint32_t Run(const std::vector<std::wstring>& arguments) {
  t_Arguments parsed;
  if (const uint32_t failure = ParseArguments(arguments, parsed)) return failure;
  // Keeps a stale errno from being reported in place of a fallback code.
  errno = 0;
  t_FileInput input;
  uint64_t size = 0;
  if (const uint32_t failure = input.Open(parsed.input, size)) return failure;
  t_FileOutput output(parsed.output, input);
  return Extract(input, size, output, parsed.streams_to_skip);
}

}  // namespace wav_extractor
