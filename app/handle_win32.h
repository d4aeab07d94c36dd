// Owners of system handles: one owner each, moved but never copied.
#pragma once
#include <windows.h>

#include <utility>

// A kernel object handle, closed by its owner.
class t_Handle {
 public:
  explicit t_Handle(HANDLE handle = nullptr) : handle_(handle) {}
  t_Handle(t_Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  t_Handle& operator=(t_Handle&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  t_Handle(const t_Handle&) = delete;
  t_Handle& operator=(const t_Handle&) = delete;
  ~t_Handle() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  HANDLE Get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HANDLE handle_;
};

// A library loaded at run time, released by its owner.
class t_Library {
 public:
  explicit t_Library(const wchar_t* name) : module_(LoadLibraryW(name)) {}
  t_Library(t_Library&& other) noexcept : module_(std::exchange(other.module_, nullptr)) {}
  t_Library& operator=(t_Library&&) = delete;
  t_Library(const t_Library&) = delete;
  t_Library& operator=(const t_Library&) = delete;
  ~t_Library() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  // The named export as a function of type T; null when the library or the
  // export is missing.
  template <typename T>
  T Function(const char* name) const {
    return module_ ? reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module_, name))) : nullptr;
  }

 private:
  HMODULE module_;
};
