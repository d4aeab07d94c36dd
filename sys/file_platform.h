// SPDX-License-Identifier: GPL-2.0-or-later
// The system layer under t_File: one function per system service it uses.
// file_win32.cpp and file_posix.cpp implement it. Functions that fail leave
// the reason in the thread's last system error (LastSystemError).
#pragma once
#include <cstdint>
#include <string>

namespace mox::sys::file_platform {

inline constexpr intptr_t kNoFile = -1;

// Opens `path` for the access, sharing and disposition of `mode`; kNoFile on
// failure.
intptr_t OpenFile(const std::wstring& path, int32_t mode);
void CloseFile(intptr_t file);
bool QuerySize(intptr_t file, uint64_t* size);
// A mapping of the whole file, read-only or read-write; 0 on failure.
intptr_t CreateMapping(intptr_t file, bool read_only);
void CloseMapping(intptr_t mapping);
// Maps `length` bytes at `offset` (a multiple of AllocationGranularity);
// nullptr on failure. `writable` selects read-write access.
void* MapView(intptr_t file, intptr_t mapping, bool writable, uint64_t offset, uint32_t length);
void UnmapView(void* base, uint32_t length);

// Result of SetFileLength: 0, or the failure code of t_BadOperation.
int32_t SetFileLength(intptr_t file, uint64_t length);

// Makes sure the file system holds storage for `length` bytes at `offset`, so
// that writing them through a view cannot fail later for want of space (on
// POSIX such a write would kill the process with SIGBUS). The file grows to
// offset + length if it is shorter. 0, or the system error.
uint32_t ReserveSpace(intptr_t file, uint64_t offset, uint64_t length);

// The alignment that view offsets need.
uint32_t AllocationGranularity();

// Committed read-write memory for moving a tail; nullptr on failure.
void* AllocateBuffer(uint32_t size);
void FreeBuffer(void* buffer, uint32_t size);

}  // namespace mox::sys::file_platform
