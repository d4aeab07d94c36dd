// t_File's system layer on POSIX: open, fstat, mmap, munmap, ftruncate.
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
#include "sys/file_platform.h"
#include "sys/text.h"

namespace mox::sys::file_platform {

intptr_t OpenFile(const std::wstring& path, int32_t mode) {
  const bool write = (mode & t_File::ReadWrite) != 0;
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; only
  // regular files are accepted below, where the flag means nothing.
  const int flags = (write ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  const int fd = ::open(ToSystemName(path).c_str(), flags, 0666);
  if (fd < 0) return kNoFile;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // Windows cannot open a folder or a device as a file either.
    const int error = S_ISDIR(st.st_mode) ? EISDIR : (errno != 0 ? errno : EINVAL);
    ::close(fd);
    errno = error;
    return kNoFile;
  }
  return fd;
}

void CloseFile(intptr_t file) {
  const int saved = errno;  // keep the error that a failure path is reporting
  ::close(static_cast<int>(file));
  errno = saved;
}

bool QuerySize(intptr_t file, uint64_t* size) {
  struct stat st {};
  if (::fstat(static_cast<int>(file), &st) != 0) return false;
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

intptr_t CreateMapping(intptr_t, bool) {
  // Nothing to create: the descriptor is mapped directly.
  return 1;
}

void CloseMapping(intptr_t) {}

void* MapView(intptr_t file, intptr_t, bool writable, uint64_t offset, uint32_t length) {
  if (offset > static_cast<uint64_t>(INT64_MAX)) {
    errno = EOVERFLOW;
    return nullptr;
  }
  const int protection = writable ? PROT_READ | PROT_WRITE : PROT_READ;
  void* base = ::mmap(nullptr, length, protection, MAP_SHARED, static_cast<int>(file),
                      static_cast<off_t>(offset));
  return base == MAP_FAILED ? nullptr : base;
}

void UnmapView(void* base, uint32_t length) { ::munmap(base, length); }

int32_t SetFileLength(intptr_t file, uint64_t length) {
  // No file pointer is involved, so only the "set end" step can fail.
  if (length > static_cast<uint64_t>(INT64_MAX)) {
    errno = EFBIG;
    return t_File::t_BadOperation::SetEndFailed;
  }
  int result;
  do {
    result = ::ftruncate(static_cast<int>(file), static_cast<off_t>(length));
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : t_File::t_BadOperation::SetEndFailed;
}

uint32_t AllocationGranularity() { return static_cast<uint32_t>(::sysconf(_SC_PAGESIZE)); }

void* AllocateBuffer(uint32_t size) {
  void* buffer = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return buffer == MAP_FAILED ? nullptr : buffer;
}

void FreeBuffer(void* buffer, uint32_t size) { ::munmap(buffer, size); }

}  // namespace mox::sys::file_platform
