// SPDX-License-Identifier: GPL-2.0-or-later
// The COM owners: t_ComPtr<T>, the one owner of an interface pointer
// (released by its owner, moved but never copied), and t_CoTaskMemory<T>,
// memory a COM call allocated for its caller (freed with CoTaskMemFree).
// Kernel handles and the like have their owner in sys/handle_win32.h.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <unknwn.h>

#include <utility>

#include "sys/handle_win32.h"

namespace mox::sys {

template <typename T>
class t_ComPtr {
 public:
  t_ComPtr() = default;
  // Takes over a reference the caller holds.
  explicit t_ComPtr(T* pointer) : pointer_(pointer) {}
  t_ComPtr(t_ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  t_ComPtr& operator=(t_ComPtr&& other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  t_ComPtr(const t_ComPtr&) = delete;
  t_ComPtr& operator=(const t_ComPtr&) = delete;
  ~t_ComPtr() {
    if (pointer_ != nullptr) pointer_->Release();
  }

  T* Get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  // Where a creating call stores a new reference; the old one is released.
  T** Receive() {
    *this = t_ComPtr();
    return &pointer_;
  }
  void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }

 private:
  T* pointer_ = nullptr;
};

template <typename T>
struct t_CoTaskMemoryTraits {
  using t_Value = T*;
  static t_Value Invalid() noexcept { return nullptr; }
  static void Close(t_Value value) noexcept { CoTaskMemFree(value); }
};

// Memory a COM or shell call hands its caller (a display name, an item id
// list), freed with CoTaskMemFree when its owner goes.
template <typename T>
using t_CoTaskMemory = t_ScopedHandle<t_CoTaskMemoryTraits<T>>;

}  // namespace mox::sys
