// SPDX-License-Identifier: GPL-2.0-or-later
// t_File's system layer on Windows: kernel file, mapping and memory calls.
// t_File keeps its handles as numbers in its portable fields and owns them;
// they are closed here by handing each to an owner of its kind.
#include <windows.h>

#include "sys/file.h"
#include "sys/file_platform.h"
#include "sys/handle_win32.h"

namespace mox::sys::file_platform {
namespace {

HANDLE AsHandle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }
intptr_t FromHandle(HANDLE handle) { return reinterpret_cast<intptr_t>(handle); }
t_SystemError LastError() { return t_SystemError(GetLastError()); }

}  // namespace

t_SystemError OpenFile(const std::wstring& path, int32_t mode, intptr_t& file) {
  const bool write = (mode & t_File::ReadWrite) != 0;
  const bool temporary = write && (mode & t_File::Temporary) != 0;
  // Others may read the file while we hold it, but not write or delete it.
  const HANDLE opened = CreateFileW(path.c_str(), write ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                                    FILE_SHARE_READ, nullptr, write ? OPEN_ALWAYS : OPEN_EXISTING,
                                    temporary ? FILE_ATTRIBUTE_TEMPORARY : FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return LastError();
  file = FromHandle(opened);
  return kSuccess;
}

void CloseFile(intptr_t file) {
  const DWORD saved = GetLastError();  // keep the error that a failure path is reporting
  t_FileHandle(AsHandle(file)).Reset();
  SetLastError(saved);
}

t_SystemError QuerySize(intptr_t file, uint64_t& size) {
  LARGE_INTEGER length;
  if (!GetFileSizeEx(AsHandle(file), &length)) return LastError();
  size = static_cast<uint64_t>(length.QuadPart);
  return kSuccess;
}

t_SystemError CreateMapping(intptr_t file, bool read_only, intptr_t& mapping) {
  // Maximum size 0:0: the file's current length.
  const HANDLE made =
      CreateFileMappingW(AsHandle(file), nullptr, read_only ? PAGE_READONLY : PAGE_READWRITE, 0, 0, nullptr);
  if (made == nullptr) return LastError();
  mapping = FromHandle(made);
  return kSuccess;
}

void CloseMapping(intptr_t mapping) { t_Handle(AsHandle(mapping)).Reset(); }

t_SystemError MapView(intptr_t, intptr_t mapping, bool writable, uint64_t offset, uint32_t length, void*& base) {
  void* mapped = MapViewOfFile(AsHandle(mapping), writable ? FILE_MAP_READ | FILE_MAP_WRITE : FILE_MAP_READ,
                               static_cast<DWORD>(offset >> 32), static_cast<DWORD>(offset), length);
  if (mapped == nullptr) return LastError();
  base = mapped;
  return kSuccess;
}

void UnmapView(void* base, uint32_t) { t_MappedView(base).Reset(); }

t_SystemError SetFileLength(intptr_t file, uint64_t length, int32_t& failed_step) {
  LONG high = static_cast<LONG>(length >> 32);
  SetLastError(NO_ERROR);
  if (SetFilePointer(AsHandle(file), static_cast<LONG>(length), &high, FILE_BEGIN) ==
          INVALID_SET_FILE_POINTER &&
      GetLastError() != NO_ERROR) {
    failed_step = t_File::t_BadOperation::SeekFailed;
    return LastError();
  }
  if (!SetEndOfFile(AsHandle(file))) {
    failed_step = t_File::t_BadOperation::SetEndFailed;
    return LastError();
  }
  return kSuccess;
}

t_SystemError ReserveSpace(intptr_t, uint64_t, uint64_t) {
  // Setting the end of a file allocates its storage (files here are never
  // sparse), and fails when the volume cannot hold it.
  return kSuccess;
}

uint32_t AllocationGranularity() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwAllocationGranularity;
}

t_SystemError AllocateBuffer(uint32_t size, void*& buffer) {
  void* allocated = VirtualAlloc(nullptr, size, MEM_COMMIT, PAGE_READWRITE);
  if (allocated == nullptr) return LastError();
  buffer = allocated;
  return kSuccess;
}

void FreeBuffer(void* buffer, uint32_t) { VirtualFree(buffer, 0, MEM_RELEASE); }

}  // namespace mox::sys::file_platform
