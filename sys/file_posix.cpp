// SPDX-License-Identifier: GPL-2.0-or-later
// t_File's system layer on POSIX: open, fstat, mmap, munmap, ftruncate,
// posix_fallocate.
//
// Differences from Windows, by necessity:
// - Sharing: Windows lets others read but not write or delete a file we hold
//   open. POSIX has no mandatory sharing modes; nothing here pretends to
//   enforce one, so other processes may write the file while it is open.
// - The temporary attribute has no equivalent and is ignored.
// - There is no mapping object: views are mapped from the descriptor, read-only
//   exactly when the mode is ReadOnly. The allocation granularity is the page
//   size.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "sys/file.h"
#include "sys/fd_posix.h"
#include "sys/file_platform.h"
#include "sys/text.h"

namespace mox::sys::file_platform {

namespace {

t_SystemError Errno() { return t_SystemError(static_cast<uint32_t>(errno)); }

// errno set to `error`, and the same as a t_SystemError.
t_SystemError Fail(int error) {
  errno = error;
  return t_SystemError(static_cast<uint32_t>(error));
}

}  // namespace

t_SystemError OpenFile(const std::wstring& path, int32_t mode, intptr_t& file) {
  const bool write = (mode & t_File::ReadWrite) != 0;
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; only
  // regular files are accepted below, where the flag means nothing.
  const int flags = (write ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  t_Fd fd(::open(ToSystemName(path).c_str(), flags, 0666));
  if (!fd.Valid()) return Errno();
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    // Windows cannot open a folder or a device as a file either.
    return Fail(S_ISDIR(st.st_mode) ? EISDIR : (errno != 0 ? errno : EINVAL));
  }
  file = fd.Release();
  return kSuccess;
}

// t_Fd's close keeps the error that a failure path is reporting.
void CloseFile(intptr_t file) { t_Fd(static_cast<int>(file)).Close(); }

t_SystemError QuerySize(intptr_t file, uint64_t& size) {
  struct stat st {};
  if (::fstat(static_cast<int>(file), &st) != 0) return Errno();
  size = static_cast<uint64_t>(st.st_size);
  return kSuccess;
}

t_SystemError CreateMapping(intptr_t, bool, intptr_t& mapping) {
  // Nothing to create: the descriptor is mapped directly.
  mapping = 1;
  return kSuccess;
}

void CloseMapping(intptr_t) {}

t_SystemError MapView(intptr_t file, intptr_t, bool writable, uint64_t offset, uint32_t length, void*& base) {
  if (offset > static_cast<uint64_t>(INT64_MAX)) return Fail(EOVERFLOW);
  const int protection = writable ? PROT_READ | PROT_WRITE : PROT_READ;
  void* mapped = ::mmap(nullptr, length, protection, MAP_SHARED, static_cast<int>(file), static_cast<off_t>(offset));
  if (mapped == MAP_FAILED) return Errno();
  base = mapped;
  return kSuccess;
}

void UnmapView(void* base, uint32_t length) { ::munmap(base, length); }

t_SystemError SetFileLength(intptr_t file, uint64_t length, int32_t& failed_step) {
  // No file pointer is involved, so only the "set end" step can fail.
  failed_step = t_File::t_BadOperation::SetEndFailed;
  if (length > static_cast<uint64_t>(INT64_MAX)) return Fail(EFBIG);
  int result;
  do {
    result = ::ftruncate(static_cast<int>(file), static_cast<off_t>(length));
  } while (result != 0 && errno == EINTR);
  return result == 0 ? kSuccess : Errno();
}

namespace {

// Where the file system cannot reserve (posix_fallocate unsupported and not
// emulated by the C library): one byte written in every block of the range
// makes the file system allocate the block now, and a write that finds no
// space fails with ENOSPC instead of faulting later. A byte inside the file is
// written back as it was read, so the contents stay the same.
int TouchEveryBlock(int fd, uint64_t offset, uint64_t length) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  const uint64_t block = st.st_blksize > 0 ? static_cast<uint64_t>(st.st_blksize) : 4096;
  const uint64_t end = offset + length;
  for (uint64_t at = offset - offset % block; at < end; at += block) {
    const uint64_t position = at < offset ? offset : at;
    unsigned char byte = 0;
    ssize_t got;
    do {
      got = ::pread(fd, &byte, 1, static_cast<off_t>(position));
    } while (got < 0 && errno == EINTR);
    if (got < 0) return errno;
    if (got == 0) byte = 0;
    ssize_t put;
    do {
      put = ::pwrite(fd, &byte, 1, static_cast<off_t>(position));
    } while (put < 0 && errno == EINTR);
    if (put < 0) return errno;
    if (put == 0) return ENOSPC;
  }
  // The writes reach the last block but may stop short of the range's end;
  // the rest of that block is already allocated.
  struct stat now {};
  if (::fstat(fd, &now) != 0) return errno;
  if (static_cast<uint64_t>(now.st_size) < end && ::ftruncate(fd, static_cast<off_t>(end)) != 0) return errno;
  return 0;
}

}  // namespace

t_SystemError ReserveSpace(intptr_t file, uint64_t offset, uint64_t length) {
  if (length == 0) return kSuccess;
  if (offset > static_cast<uint64_t>(INT64_MAX) || length > static_cast<uint64_t>(INT64_MAX) - offset)
    return Fail(EFBIG);
  const int fd = static_cast<int>(file);
  int error;
  do {
    error = ::posix_fallocate(fd, static_cast<off_t>(offset), static_cast<off_t>(length));
  } while (error == EINTR);
  // EINVAL also stands for "not supported by this file system" on some systems.
  if (error == EOPNOTSUPP || error == EINVAL) error = TouchEveryBlock(fd, offset, length);
  return Fail(error);
}

uint32_t AllocationGranularity() { return static_cast<uint32_t>(::sysconf(_SC_PAGESIZE)); }

t_SystemError AllocateBuffer(uint32_t size, void*& buffer) {
  void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return Errno();
  buffer = mapped;
  return kSuccess;
}

void FreeBuffer(void* buffer, uint32_t size) { ::munmap(buffer, size); }

}  // namespace mox::sys::file_platform
