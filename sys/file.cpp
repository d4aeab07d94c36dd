// SPDX-License-Identifier: GPL-2.0-or-later
// The portable part of t_File: range checks, view alignment and moving the
// tail of a file when a range grows or shrinks. System calls live in
// file_win32.cpp and file_posix.cpp behind file_platform.h.
#include "sys/file.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "sys/file_platform.h"
#include "sys/paths.h"

namespace mox::sys {
namespace platform = file_platform;

namespace {

// Tails are moved through one buffer of at most this size, and one view of at
// most this size exists at a time, which keeps a 32-bit process's address
// space use small.
constexpr uint64_t kMoveChunk = 0x2000000;  // 32 MiB

// Read once, on the first mapping, and kept for the process.
uint32_t g_granularity = 0;

// The bounce buffer; released however the move ends.
class t_Buffer {
 public:
  explicit t_Buffer(uint32_t size) : size_(size) {
    // Failing here, before anything moves, leaves the file as it was (apart
    // from the new length already set by a grow).
    if (platform::AllocateBuffer(size, data_).Failed()) throw std::bad_alloc();
  }
  ~t_Buffer() { platform::FreeBuffer(data_, size_); }
  t_Buffer(const t_Buffer&) = delete;
  t_Buffer& operator=(const t_Buffer&) = delete;
  uint8_t* Data() const { return static_cast<uint8_t*>(data_); }

 private:
  uint32_t size_;
  void* data_ = nullptr;
};

}  // namespace

t_File::t_BadOperation::t_BadOperation(int32_t code, const std::wstring& path, t_SystemError system_error)
    : code_(code), system_error_(system_error), path_(path) {}

t_File::t_BadOperation::t_BadOperation(int32_t code, const std::wstring& path)
    : t_BadOperation(code, path, LastSystemError()) {}

const char* t_File::t_BadOperation::what() const noexcept {
  return "MOX::sys::file::bad_operation_exception";
}

t_File::t_File(std::wstring path) : path_(std::move(path)) {}

t_File::~t_File() { Close(); }

t_File::t_File(t_File&& other) noexcept
    : file_(std::exchange(other.file_, platform::kNoFile)),
      mapping_(std::exchange(other.mapping_, 0)),
      view_begin_(std::exchange(other.view_begin_, nullptr)),
      view_end_(std::exchange(other.view_end_, nullptr)),
      view_base_(std::exchange(other.view_base_, nullptr)),
      view_length_(std::exchange(other.view_length_, 0)),
      size_(std::exchange(other.size_, 0)),
      mode_(std::exchange(other.mode_, 0)),
      path_(std::move(other.path_)) {}

t_File& t_File::operator=(t_File&& other) noexcept {
  if (this != &other) {
    Close();
    file_ = std::exchange(other.file_, platform::kNoFile);
    mapping_ = std::exchange(other.mapping_, 0);
    view_begin_ = std::exchange(other.view_begin_, nullptr);
    view_end_ = std::exchange(other.view_end_, nullptr);
    view_base_ = std::exchange(other.view_base_, nullptr);
    view_length_ = std::exchange(other.view_length_, 0);
    size_ = std::exchange(other.size_, 0);
    mode_ = std::exchange(other.mode_, 0);
    path_ = std::move(other.path_);
  }
  return *this;
}

void t_File::Open(int32_t mode) {
  Close();
  intptr_t file = platform::kNoFile;
  if (const t_SystemError error = platform::OpenFile(path_, mode, file); error.Failed())
    throw t_BadOperation(t_BadOperation::OpenFailed, path_, error);
  uint64_t size = 0;
  if (const t_SystemError error = platform::QuerySize(file, size); error.Failed()) {
    platform::CloseFile(file);
    throw t_BadOperation(t_BadOperation::SizeFailed, path_, error);
  }
  intptr_t mapping = 0;
  if (size > 0) {
    // An empty file cannot be mapped; it gets its mapping when it grows.
    if (const t_SystemError error = platform::CreateMapping(file, mode == ReadOnly, mapping); error.Failed()) {
      platform::CloseFile(file);
      throw t_BadOperation(t_BadOperation::CreateMappingFailed, path_, error);
    }
  }
  file_ = file;
  mapping_ = mapping;
  size_ = size;
  mode_ = mode;
}

void t_File::Close() {
  if (file_ == platform::kNoFile) return;
  Unmap();
  if (mapping_ != 0) platform::CloseMapping(mapping_);
  mapping_ = 0;
  platform::CloseFile(file_);
  file_ = platform::kNoFile;
  size_ = 0;
  mode_ = 0;
}

void t_File::Unmap() {
  if (view_base_ != nullptr) platform::UnmapView(view_base_, view_length_);
  view_base_ = nullptr;
  view_length_ = 0;
  view_begin_ = nullptr;
  view_end_ = nullptr;
}

void t_File::CheckRange(uint64_t size, uint64_t offset) const {
  if (offset > size_) throw t_BadOperation(t_BadOperation::OffsetBeyondEnd, path_);
  if (size == 0) return;
  if (SafeAdd(offset, size) > size_) throw t_BadOperation(t_BadOperation::RangeBeyondEnd, path_);
}

uint8_t* t_File::MapView(uint32_t size, uint64_t offset) {
  CheckRange(size, offset);
  // A range of 0 bytes maps nothing. (MapViewOfFile would read a length of 0
  // as "to the end of the file", and mmap refuses it.)
  if (size == 0) return nullptr;
  if (g_granularity == 0) g_granularity = platform::AllocationGranularity();
  const uint32_t delta = static_cast<uint32_t>(offset % g_granularity);
  const uint32_t length = SafeAdd<uint32_t>(size, delta);
  // Without a mapping (an empty file) there is nothing to map.
  if (mapping_ == 0) throw t_BadOperation(t_BadOperation::MapViewFailed, path_);
  void* base = nullptr;
  if (const t_SystemError error = platform::MapView(file_, mapping_, mode_ != ReadOnly, offset - delta, length, base);
      error.Failed())
    throw t_BadOperation(t_BadOperation::MapViewFailed, path_, error);
  view_base_ = base;
  view_length_ = length;
  view_begin_ = static_cast<uint8_t*>(base) + delta;
  view_end_ = view_begin_ + size;
  return view_begin_;
}

std::pair<const uint8_t*, const uint8_t*> t_File::View(uint32_t size, uint64_t offset) {
  Unmap();
  if (mode_ < ReadOnly) throw t_BadOperation(t_BadOperation::WrongMode, path_);
  MapView(size, offset);
  return {view_begin_, view_end_};
}

std::pair<uint8_t*, uint8_t*> t_File::Replace(uint64_t count, uint64_t element_size, uint64_t old_size,
                                              uint64_t offset) {
  return Replace(SafeMultiply<uint32_t>(count, element_size), old_size, offset);
}

std::pair<uint8_t*, uint8_t*> t_File::Replace(uint32_t new_size, uint64_t old_size, uint64_t offset) {
  Unmap();
  if (mode_ < ReadWrite) throw t_BadOperation(t_BadOperation::WrongMode, path_);
  CheckRange(old_size, offset);
  if (new_size > old_size) {
    Grow(new_size, old_size, offset);
  } else if (new_size < old_size) {
    Shrink(new_size, old_size, offset);
  }
  // The range may lie over a hole of a sparse file: writing it through the
  // view must not be the first moment the file system looks for space.
  if (new_size > 0) {
    if (const t_SystemError error = platform::ReserveSpace(file_, offset, new_size); error.Failed())
      throw t_BadOperation(t_BadOperation::MapViewFailed, path_, error);
  }
  MapView(new_size, offset);
  return {view_begin_, view_end_};
}

void t_File::Grow(uint32_t new_size, uint64_t old_size, uint64_t offset) {
  const uint64_t delta = new_size - old_size;
  const uint64_t length = SafeAdd<uint64_t>(size_, delta);
  uint64_t tail = length - new_size - offset;  // the bytes that followed the old range
  uint64_t chunk = std::min(tail, kMoveChunk);
  // The buffer comes first: when it cannot be had, the file is left as it was.
  std::optional<t_Buffer> buffer;
  if (tail > 0) buffer.emplace(static_cast<uint32_t>(chunk));
  const uint64_t old_length = size_;
  size_ = length;
  // Extend first, so that the destination exists. Everything from the range
  // on gets written (the new range, the moved tail): all of it gets storage.
  SetLength(length, old_length, offset);
  if (tail == 0) return;
  // From the tail's end towards its start: no byte is overwritten before it
  // has been copied.
  uint64_t destination = length - chunk;
  for (;;) {
    const uint32_t n = static_cast<uint32_t>(chunk);
    std::memcpy(buffer->Data(), View(n, destination - delta).first, n);
    std::memcpy(Replace(n, n, destination).first, buffer->Data(), n);
    tail -= chunk;
    if (tail == 0) break;
    chunk = std::min(tail, kMoveChunk);
    destination -= chunk;
  }
  Unmap();
}

void t_File::Shrink(uint32_t new_size, uint64_t old_size, uint64_t offset) {
  const uint64_t cut = old_size - new_size;
  uint64_t tail = size_ - old_size - offset;
  if (tail > 0) {
    uint64_t chunk = std::min(tail, kMoveChunk);
    t_Buffer buffer(static_cast<uint32_t>(chunk));
    // Where the tail lands may be a hole of a sparse file: its storage is
    // found before the first byte moves, so a shortage leaves the file whole.
    if (const t_SystemError error = platform::ReserveSpace(file_, offset + new_size, tail); error.Failed())
      throw t_BadOperation(t_BadOperation::SetEndFailed, path_, error);
    // From the tail's start towards its end.
    uint64_t destination = offset + new_size;
    for (;;) {
      const uint32_t n = static_cast<uint32_t>(chunk);
      std::memcpy(buffer.Data(), View(n, destination + cut).first, n);
      std::memcpy(Replace(n, n, destination).first, buffer.Data(), n);
      tail -= chunk;
      if (tail == 0) break;
      destination += chunk;
      chunk = std::min(tail, kMoveChunk);
    }
    Unmap();
  }
  const uint64_t length = SafeSubtract<uint64_t>(size_, cut);
  size_ = length;
  SetLength(length, length, length);  // cut only after the tail has moved
}

void t_File::SetLength(uint64_t length, uint64_t old_length, uint64_t reserve_from) {
  // The caller has already set size_. Windows cannot change the length of a
  // file while a mapping of it exists, and a mapping's size is fixed: the
  // mapping is made anew for the new length.
  if (mapping_ != 0) platform::CloseMapping(mapping_);
  mapping_ = 0;
  if (length > reserve_from) {
    if (const t_SystemError error = platform::ReserveSpace(file_, reserve_from, length - reserve_from);
        error.Failed()) {
      // Not enough space: nothing has moved yet; the file gets its old length
      // back (a reservation may have extended it part of the way).
      int32_t step = 0;
      IgnoreFailure(platform::SetFileLength(file_, old_length, step));
      CloseAfterFailure();
      throw t_BadOperation(t_BadOperation::SetEndFailed, path_, error);
    }
  }
  int32_t step = 0;
  if (const t_SystemError error = platform::SetFileLength(file_, length, step); error.Failed()) {
    CloseAfterFailure();
    throw t_BadOperation(step, path_, error);
  }
  if (length > 0) {
    if (const t_SystemError error = platform::CreateMapping(file_, false, mapping_); error.Failed()) {
      CloseAfterFailure();
      throw t_BadOperation(t_BadOperation::CreateMappingFailed, path_, error);
    }
  }
}

void t_File::CloseAfterFailure() {
  // No view and no mapping exist here; the object ends closed, its path kept.
  platform::CloseFile(file_);
  file_ = platform::kNoFile;
  size_ = 0;
  mode_ = 0;
}

}  // namespace mox::sys
