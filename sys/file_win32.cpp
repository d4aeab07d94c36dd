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

}  // namespace

intptr_t OpenFile(const std::wstring& path, int32_t mode) {
  const bool write = (mode & t_File::ReadWrite) != 0;
  const bool temporary = write && (mode & t_File::Temporary) != 0;
  // Others may read the file while we hold it, but not write or delete it.
  const HANDLE file = CreateFileW(path.c_str(), write ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                                  FILE_SHARE_READ, nullptr, write ? OPEN_ALWAYS : OPEN_EXISTING,
                                  temporary ? FILE_ATTRIBUTE_TEMPORARY : FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? kNoFile : FromHandle(file);
}

void CloseFile(intptr_t file) {
  const DWORD saved = GetLastError();  // keep the error that a failure path is reporting
  t_FileHandle(AsHandle(file)).Reset();
  SetLastError(saved);
}

bool QuerySize(intptr_t file, uint64_t* size) {
  LARGE_INTEGER length;
  if (!GetFileSizeEx(AsHandle(file), &length)) return false;
  *size = static_cast<uint64_t>(length.QuadPart);
  return true;
}

intptr_t CreateMapping(intptr_t file, bool read_only) {
  // Maximum size 0:0: the file's current length.
  const HANDLE mapping =
      CreateFileMappingW(AsHandle(file), nullptr, read_only ? PAGE_READONLY : PAGE_READWRITE, 0, 0, nullptr);
  return FromHandle(mapping);
}

void CloseMapping(intptr_t mapping) { t_Handle(AsHandle(mapping)).Reset(); }

void* MapView(intptr_t, intptr_t mapping, bool writable, uint64_t offset, uint32_t length) {
  return MapViewOfFile(AsHandle(mapping), writable ? FILE_MAP_READ | FILE_MAP_WRITE : FILE_MAP_READ,
                       static_cast<DWORD>(offset >> 32), static_cast<DWORD>(offset), length);
}

void UnmapView(void* base, uint32_t) { t_MappedView(base).Reset(); }

int32_t SetFileLength(intptr_t file, uint64_t length) {
  LONG high = static_cast<LONG>(length >> 32);
  SetLastError(NO_ERROR);
  if (SetFilePointer(AsHandle(file), static_cast<LONG>(length), &high, FILE_BEGIN) ==
          INVALID_SET_FILE_POINTER &&
      GetLastError() != NO_ERROR) {
    return t_File::t_BadOperation::SeekFailed;
  }
  if (!SetEndOfFile(AsHandle(file))) return t_File::t_BadOperation::SetEndFailed;
  return 0;
}

uint32_t ReserveSpace(intptr_t, uint64_t, uint64_t) {
  // Setting the end of a file allocates its storage (files here are never
  // sparse), and fails when the volume cannot hold it.
  return 0;
}

uint32_t AllocationGranularity() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwAllocationGranularity;
}

void* AllocateBuffer(uint32_t size) { return VirtualAlloc(nullptr, size, MEM_COMMIT, PAGE_READWRITE); }

void FreeBuffer(void* buffer, uint32_t) { VirtualFree(buffer, 0, MEM_RELEASE); }

}  // namespace mox::sys::file_platform
