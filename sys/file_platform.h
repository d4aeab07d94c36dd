// SPDX-License-Identifier: GPL-2.0-or-later
// The system layer under t_File: one function per system service it uses.
// file_win32.cpp and file_posix.cpp implement it.
//
// One shape throughout: a function that can fail returns a t_SystemError (Ok,
// or the system's code, which it also leaves in the thread's last system
// error for t_BadOperation), and what it makes (a handle, a size, a view, a
// buffer) goes to its last parameter, untouched on failure. Releasing
// (CloseFile, CloseMapping, UnmapView, FreeBuffer) cannot fail in a way the
// caller could act on, and returns nothing.
#pragma once
#include <cstdint>
#include <string>

#include "sys/status.h"

namespace mox::sys::file_platform {

inline constexpr intptr_t kNoFile = -1;

// Opens `path` for the access, sharing and disposition of `mode`.
t_SystemError OpenFile(const std::wstring& path, int32_t mode, intptr_t& file);
void CloseFile(intptr_t file);
t_SystemError QuerySize(intptr_t file, uint64_t& size);
// A mapping of the whole file, read-only or read-write (never 0).
t_SystemError CreateMapping(intptr_t file, bool read_only, intptr_t& mapping);
void CloseMapping(intptr_t mapping);
// Maps `length` bytes at `offset` (a multiple of AllocationGranularity).
// `writable` selects read-write access.
t_SystemError MapView(intptr_t file, intptr_t mapping, bool writable, uint64_t offset, uint32_t length,
                      void*& base);
void UnmapView(void* base, uint32_t length);

// Sets the file's length. On failure `failed_step` is the t_BadOperation
// code of the step that failed: SeekFailed (Windows moves the file pointer
// first) or SetEndFailed.
t_SystemError SetFileLength(intptr_t file, uint64_t length, int32_t& failed_step);

// Makes sure the file system holds storage for `length` bytes at `offset`, so
// that writing them through a view cannot fail later for want of space (on
// POSIX such a write would kill the process with SIGBUS). The file grows to
// offset + length if it is shorter.
t_SystemError ReserveSpace(intptr_t file, uint64_t offset, uint64_t length);

// The alignment that view offsets need.
uint32_t AllocationGranularity();

// Committed read-write memory for moving a tail.
t_SystemError AllocateBuffer(uint32_t size, void*& buffer);
void FreeBuffer(void* buffer, uint32_t size);

}  // namespace mox::sys::file_platform
