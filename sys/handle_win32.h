// SPDX-License-Identifier: GPL-2.0-or-later
// The one owner of a Windows handle: t_ScopedHandle<Traits> holds one handle,
// is moved but never copied, and closes what it holds when it goes. The
// traits say what the handle is, which value means "none", and how it is
// closed:
//
//   t_Handle        kernel objects (process, thread, event, job, mutex,
//                   token, mapping): none is null, CloseHandle
//   t_FileHandle    CreateFileW and the snapshot calls: none is
//                   INVALID_HANDLE_VALUE, CloseHandle
//   t_FindHandle    FindFirstFileW: none is INVALID_HANDLE_VALUE, FindClose
//   t_LibraryHandle LoadLibraryW: none is null, FreeLibrary
//   t_MappedView    MapViewOfFile: none is null, UnmapViewOfFile
//   t_LocalMemory<T> what the system allocated with LocalAlloc
//                   (CommandLineToArgvW, FormatMessageW): LocalFree
//   t_GlobalMemory  GlobalAlloc: GlobalFree
//
// A place that needs another kind (a menu, a GDI object) declares traits of
// the same shape beside it: a t_Value type, Invalid() and Close(value).
// The COM owners (interface pointers, CoTaskMem memory) are in
// sys/com_ptr_win32.h.
#pragma once
#include <windows.h>

#include <utility>

namespace mox::sys {

template <typename Traits>
class t_ScopedHandle {
 public:
  using t_Value = typename Traits::t_Value;

  t_ScopedHandle() noexcept = default;
  // Takes over a handle the caller holds.
  explicit t_ScopedHandle(t_Value value) noexcept : value_(value) {}
  t_ScopedHandle(t_ScopedHandle&& other) noexcept : value_(other.Take()) {}
  t_ScopedHandle& operator=(t_ScopedHandle&& other) noexcept {
    if (this != &other) Reset(other.Take());
    return *this;
  }
  t_ScopedHandle(const t_ScopedHandle&) = delete;
  t_ScopedHandle& operator=(const t_ScopedHandle&) = delete;
  ~t_ScopedHandle() { Reset(); }

  t_Value Get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return Valid(value_); }

  // Closes what is held and holds `value` instead.
  void Reset(t_Value value = Traits::Invalid()) noexcept {
    if (Valid(value_)) Traits::Close(value_);
    value_ = value;
  }
  // Where a creating call stores a new handle; what was held is closed.
  t_Value* Receive() noexcept {
    Reset();
    return &value_;
  }
  // Gives the handle up without closing it: the caller (or whoever it hands
  // the handle to) owns it now.
  t_Value Take() noexcept { return std::exchange(value_, Traits::Invalid()); }

 private:
  // Null is never closed, whatever the kind's "none" (a file handle
  // defaults to INVALID_HANDLE_VALUE, but a null one holds nothing either).
  static bool Valid(t_Value value) noexcept { return value != Traits::Invalid() && value != t_Value{}; }

  t_Value value_ = Traits::Invalid();
};

struct t_KernelHandleTraits {
  using t_Value = HANDLE;
  static t_Value Invalid() noexcept { return nullptr; }
  static void Close(t_Value value) noexcept { CloseHandle(value); }
};

struct t_FileHandleTraits {
  using t_Value = HANDLE;
  static t_Value Invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void Close(t_Value value) noexcept { CloseHandle(value); }
};

struct t_FindHandleTraits {
  using t_Value = HANDLE;
  static t_Value Invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void Close(t_Value value) noexcept { FindClose(value); }
};

struct t_LibraryTraits {
  using t_Value = HMODULE;
  static t_Value Invalid() noexcept { return nullptr; }
  static void Close(t_Value value) noexcept { FreeLibrary(value); }
};

struct t_MappedViewTraits {
  using t_Value = void*;
  static t_Value Invalid() noexcept { return nullptr; }
  static void Close(t_Value value) noexcept { UnmapViewOfFile(value); }
};

template <typename T>
struct t_LocalMemoryTraits {
  using t_Value = T*;
  static t_Value Invalid() noexcept { return nullptr; }
  static void Close(t_Value value) noexcept { LocalFree(reinterpret_cast<HLOCAL>(value)); }
};

struct t_GlobalMemoryTraits {
  using t_Value = HGLOBAL;
  static t_Value Invalid() noexcept { return nullptr; }
  static void Close(t_Value value) noexcept { GlobalFree(value); }
};

using t_Handle = t_ScopedHandle<t_KernelHandleTraits>;
using t_FileHandle = t_ScopedHandle<t_FileHandleTraits>;
using t_FindHandle = t_ScopedHandle<t_FindHandleTraits>;
using t_LibraryHandle = t_ScopedHandle<t_LibraryTraits>;
using t_MappedView = t_ScopedHandle<t_MappedViewTraits>;
template <typename T>
using t_LocalMemory = t_ScopedHandle<t_LocalMemoryTraits<T>>;
using t_GlobalMemory = t_ScopedHandle<t_GlobalMemoryTraits>;

// A library loaded at run time by name; empty when it cannot be loaded.
inline t_LibraryHandle LoadLibraryNamed(const wchar_t* name) { return t_LibraryHandle(LoadLibraryW(name)); }

// The export `name` of `library` as a function of type T; null when the
// library or the export is missing.
template <typename T>
T LibraryFunction(const t_LibraryHandle& library, const char* name) {
  return library ? reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(library.Get(), name))) : nullptr;
}

}  // namespace mox::sys
