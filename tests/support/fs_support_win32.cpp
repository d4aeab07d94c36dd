// SPDX-License-Identifier: GPL-2.0-or-later
#include <windows.h>

#include "sys/handle_win32.h"
#include "tests/support/temp_folder.h"

namespace ke_test {

namespace {
bool AddAttribute(const std::wstring& path, DWORD attribute) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // SetFileAttributesW replaces the whole set, so the old attributes are read first and kept in
  // the new value.
  return attributes != INVALID_FILE_ATTRIBUTES && SetFileAttributesW(path.c_str(), attributes | attribute);
}
}  // namespace

bool SetReadOnly(const std::wstring& path) { return AddAttribute(path, FILE_ATTRIBUTE_READONLY); }

bool SetHidden(const std::wstring& path) { return AddAttribute(path, FILE_ATTRIBUTE_HIDDEN); }

bool MakeFolderLink(const std::wstring& link, const std::wstring& target) {
  // The directory flag is needed for a link to a folder. Creating links can require a privilege,
  // and without it the result is false.
  return CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) != 0;
}

uint64_t FileIdentity(const std::wstring& path) {
  // Access 0 is enough to query information. Backup semantics let folders be opened too, and full
  // sharing lets this work beside other open handles.
  const mox::sys::t_FileHandle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return 0;
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL ok = GetFileInformationByHandle(file.Get(), &info);
  // The high half is widened before the shift, so high 1 and low 2 give 0x100000002.
  return ok ? (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow : 0;
}

bool SetFileAge(const std::wstring& path, int seconds) {
  const mox::sys::t_FileHandle file(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return false;
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER value{};
  value.LowPart = now.dwLowDateTime;
  value.HighPart = now.dwHighDateTime;
  // File times count 100 ns steps, so 10 seconds are 100000000. Subtracting from the joined 64-bit
  // value carries the borrow between the halves.
  value.QuadPart -= static_cast<ULONGLONG>(seconds) * 10000000ULL;
  FILETIME then{value.LowPart, value.HighPart};
  // The null leaves the creation time alone; last access and last write get the new time.
  return SetFileTime(file.Get(), nullptr, &then, &then) != 0;
}

}  // namespace ke_test
