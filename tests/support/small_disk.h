// SPDX-License-Identifier: GPL-2.0-or-later
// A file system of its own, a few hundred KiB large, for the cases where the
// disk is full. On Linux a tmpfs mounted for the test (which needs root, or
// the right to mount); on Windows a folder on a small volume named in
// KE_SMALL_DISK by whoever runs the tests. When none
// can be had, Path() is empty and Why() says why, for GTEST_SKIP.
#pragma once
#include <cstdint>
#include <string>

namespace ke_test {

class t_SmallDisk {
 public:
  explicit t_SmallDisk(uint32_t kib);
  ~t_SmallDisk();
  t_SmallDisk(const t_SmallDisk&) = delete;
  t_SmallDisk& operator=(const t_SmallDisk&) = delete;

  // The folder with its trailing separator, or empty.
  const std::wstring& Path() const { return path_; }
  const std::string& Why() const { return why_; }

 private:
  std::wstring path_;
  std::string why_;
  std::string mount_point_;  // POSIX: what the destructor unmounts
};

}  // namespace ke_test
