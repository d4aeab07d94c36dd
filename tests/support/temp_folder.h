// SPDX-License-Identifier: GPL-2.0-or-later
// A fresh folder for one test, removed with everything in it afterwards.
#pragma once
#include <cstdint>
#include <string>

namespace ke_test {

class t_TempFolder {
 public:
  t_TempFolder();
  t_TempFolder(const t_TempFolder&) = delete;
  t_TempFolder& operator=(const t_TempFolder&) = delete;
  ~t_TempFolder();

  // The folder with its trailing separator.
  const std::wstring& Path() const { return path_; }
  // Path() + name.
  std::wstring operator/(const std::wstring& name) const { return path_ + name; }

 private:
  std::wstring path_;
};

// Small file helpers for tests.
void WriteFile(const std::wstring& path, const std::string& bytes);
std::string ReadFile(const std::wstring& path);
void MakeFolder(const std::wstring& path);
bool SetReadOnly(const std::wstring& path);  // also works on folders
bool SetHidden(const std::wstring& path);    // Windows attribute; a no-op elsewhere
bool MakeFolderLink(const std::wstring& link, const std::wstring& target);  // false if unsupported
uint64_t FileIdentity(const std::wstring& path);  // same value for hard links
bool SetFileAge(const std::wstring& path, int seconds);  // last written that many seconds ago

}  // namespace ke_test
