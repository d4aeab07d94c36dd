// SPDX-License-Identifier: GPL-2.0-or-later
// File contents through memory-mapped views.
//
// A t_File opens one path in a mode, keeps the file's length and hands out
// byte ranges as mapped views: a read view of any range, or a writable view of
// a range that replaces an old range of another length (the bytes behind it
// are moved so that the file grows or shrinks in place). At most one view
// exists at a time: each View, Replace or Close invalidates the range handed
// out before. Storage for a writable range is reserved before it is handed
// out, so a full disk shows as a failure (its system error kept), never as a
// fault while the view is written. Every failure is raised as t_BadOperation;
// overflow of size and offset arithmetic as SafeIntException.
#pragma once
#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "sys/safe_int.h"
#include "sys/status.h"

namespace mox::sys {

class t_File {
 public:
  // Modes, read as flags. 2: read only, others may read too; missing file
  // fails. 4: read and write, open or create empty. 16 with 4: the file is
  // created with the temporary attribute (Windows only). The values used are
  // 2, 4 and 20.
  enum : int32_t { ReadOnly = 2, ReadWrite = 4, Temporary = 16 };

  class t_BadOperation : public std::exception {
   public:
    enum : int32_t {
      OpenFailed = 1,
      SizeFailed = 2,
      CreateMappingFailed = 3,
      MapViewFailed = 4,
      OffsetBeyondEnd = 5,
      RangeBeyondEnd = 6,
      WrongMode = 7,
      SeekFailed = 8,
      SetEndFailed = 9,
    };
    // With the system error of the call that failed.
    t_BadOperation(int32_t code, const std::wstring& path, t_SystemError system_error);
    // Reads the calling thread's last system error now (for a check of the
    // caller's range or mode, which no system call made).
    t_BadOperation(int32_t code, const std::wstring& path);
    t_BadOperation(const t_BadOperation&) = default;
    t_BadOperation& operator=(const t_BadOperation&) = default;
    ~t_BadOperation() override = default;
    // The same text whatever the code.
    const char* what() const noexcept override;
    int32_t Code() const { return code_; }
    t_SystemError SystemError() const { return system_error_; }
    const std::wstring& Path() const { return path_; }

   private:
    int32_t code_;
    t_SystemError system_error_;
    std::wstring path_;
  };

  // Stores the path only; the object starts closed.
  explicit t_File(std::wstring path);
  ~t_File();
  t_File(t_File&& other) noexcept;
  t_File& operator=(t_File&& other) noexcept;
  t_File(const t_File&) = delete;
  t_File& operator=(const t_File&) = delete;

  // Closes whatever is open, then opens the path in `mode`.
  void Open(int32_t mode);
  // Unmaps the view, releases the mapping and the file; size and mode go to 0.
  void Close();
  uint64_t Size() const { return size_; }
  const std::wstring& Path() const { return path_; }
  int32_t Mode() const { return mode_; }

  // `size` bytes at `offset`, read-only. A range of 0 bytes maps nothing and
  // gives (nullptr, nullptr).
  std::pair<const uint8_t*, const uint8_t*> View(uint32_t size, uint64_t offset);
  // Replaces `old_size` bytes at `offset` by `new_size` bytes, moving what
  // follows, and returns the new range writable. The new bytes hold whatever
  // the moved or extended file leaves there until the caller writes them.
  std::pair<uint8_t*, uint8_t*> Replace(uint32_t new_size, uint64_t old_size, uint64_t offset);
  // The same with new size = count * element_size, which must fit in 32 bits.
  std::pair<uint8_t*, uint8_t*> Replace(uint64_t count, uint64_t element_size, uint64_t old_size,
                                        uint64_t offset);

 private:
  void Unmap();
  void CheckRange(uint64_t size, uint64_t offset) const;
  uint8_t* MapView(uint32_t size, uint64_t offset);
  void SetLength(uint64_t length, uint64_t old_length, uint64_t reserve_from);
  void Grow(uint32_t new_size, uint64_t old_size, uint64_t offset);
  void Shrink(uint32_t new_size, uint64_t old_size, uint64_t offset);
  void CloseAfterFailure();

  // Windows: the file HANDLE (INVALID_HANDLE_VALUE, that is -1, while closed).
  // POSIX: the descriptor (-1 while closed).
  intptr_t file_ = -1;
  // Windows: the file-mapping HANDLE. POSIX has no mapping object (the
  // descriptor itself is mapped), so there it is only a marker that the file
  // is open with a length above 0 and may be mapped. 0 when none.
  intptr_t mapping_ = 0;
  uint8_t* view_begin_ = nullptr;
  uint8_t* view_end_ = nullptr;
  void* view_base_ = nullptr;     // as the system returned it; what gets unmapped
  uint32_t view_length_ = 0;      // of the mapping at view_base_ (munmap needs it)
  uint64_t size_ = 0;
  int32_t mode_ = 0;
  std::wstring path_;
};

}  // namespace mox::sys
