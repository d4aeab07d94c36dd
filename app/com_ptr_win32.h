// The one owner of a COM interface pointer: released by its owner, moved but
// never copied.
#pragma once
#include <unknwn.h>

#include <utility>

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
