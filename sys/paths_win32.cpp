// SPDX-License-Identifier: GPL-2.0-or-later
#include "sys/paths.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <atomic>
#include <vector>

#include "sys/com_ptr_win32.h"
#include "sys/handle_win32.h"

namespace mox::sys {
namespace {

// COM for the calling thread for one operation. The program's window thread
// has OLE initialised already; a headless caller may not, so it is joined
// (or initialised) here and left as it was found.
class t_ComScope {
 public:
  t_ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  t_ComScope(const t_ComScope&) = delete;
  t_ComScope& operator=(const t_ComScope&) = delete;
  ~t_ComScope() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }

 private:
  HRESULT result_;
};

constexpr DWORD kSilentDeleteFlagsNew = 0x614;  // FOF_SILENT|NOCONFIRMATION|NOCONFIRMMKDIR|NOERRORUI
constexpr FILEOP_FLAGS kSilentDeleteFlagsOld = 0x414;  // FOF_SILENT|NOCONFIRMATION|NOERRORUI

HRESULT RemoveWithFileOperation(const std::wstring& folder) {
  t_ComScope com;
  t_ComPtr<IFileOperation> operation;
  HRESULT hr = CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, IID_IFileOperation,
                                operation.ReceiveVoid());
  if (FAILED(hr)) return hr;
  hr = operation->SetOperationFlags(kSilentDeleteFlagsNew);
  if (FAILED(hr)) return hr;
  t_ComPtr<IShellItem> item;
  hr = SHCreateItemFromParsingName(folder.c_str(), nullptr, IID_IShellItem, item.ReceiveVoid());
  if (FAILED(hr)) return hr;
  hr = operation->DeleteItem(item.Get(), nullptr);
  if (FAILED(hr)) return hr;
  return operation->PerformOperations();
}

t_SystemError RemoveWithShellFunction(const std::wstring& folder) {
  std::vector<wchar_t> list(folder.begin(), folder.end());
  if (!list.empty()) list.pop_back();  // the trailing backslash
  list.push_back(L'\0');
  list.push_back(L'\0');
  SHFILEOPSTRUCTW operation{};
  operation.hwnd = nullptr;
  operation.wFunc = FO_DELETE;
  operation.pFrom = list.data();
  operation.pTo = nullptr;
  operation.fFlags = kSilentDeleteFlagsOld;
  if (SHFileOperationW(&operation) == 0) return kSuccess;
  const DWORD error = GetLastError();
  if (error & 0x80000000u) return t_SystemError(error);
  return t_SystemError(static_cast<uint32_t>(E_UNEXPECTED));
}

}  // namespace

t_SystemError LastSystemError() { return t_SystemError(GetLastError()); }

bool PathExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring AbsolutePath(const std::wstring& path) {
  if (path.empty()) return path;
  const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return path;
  std::wstring absolute(length, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), length, absolute.data(), nullptr);
  if (written == 0 || written >= length) return path;
  absolute.resize(written);
  return absolute;
}

bool PathIsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool PathIsRegularFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

t_SystemError PathError(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES ? kSuccess : LastSystemError();
}

t_SystemError RemoveFolderTree(const std::wstring& folder, bool use_file_operation) {
  if (use_file_operation) {
    const HRESULT hr = RemoveWithFileOperation(folder);
    // Wine's file-operation object implements none of its steps: without this
    // fallback nothing would ever be removed there. A success code of any
    // kind counts as success.
    if (hr != E_NOTIMPL) return SUCCEEDED(hr) ? kSuccess : t_SystemError(static_cast<uint32_t>(hr));
  }
  return RemoveWithShellFunction(folder);
}

t_SystemError CreateFolder(const std::wstring& path) {
  return CreateDirectoryW(path.c_str(), nullptr) ? kSuccess : LastSystemError();
}

t_SystemError MakeHardLink(const std::wstring& link, const std::wstring& existing) {
  return CreateHardLinkW(link.c_str(), existing.c_str(), nullptr) ? kSuccess : LastSystemError();
}

t_SystemError LinkSourceFile(const std::wstring& link, const std::wstring& source) {
  // Beside the source, on its volume, a hard link works. A workspace on
  // another volume gets a symbolic link where the system allows one without
  // privileges, else a copy.
  const t_SystemError error = MakeHardLink(link, source);
  if (error.Code() != ERROR_NOT_SAME_DEVICE) return error;
  constexpr DWORD kAllowUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  if (CreateSymbolicLinkW(link.c_str(), source.c_str(), kAllowUnprivileged)) return kSuccess;
  return CopyFileW(source.c_str(), link.c_str(), TRUE) ? kSuccess : LastSystemError();
}

t_SystemError ProbeFileName(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES)
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? kFolderInTheWay : kSuccess;
  const DWORD missing = GetLastError();
  if (missing != ERROR_FILE_NOT_FOUND) return t_SystemError(missing);
  // The name itself is never created: another run may rename its finished
  // result onto it at any moment. A name of the same length in the same
  // folder, which no other writer uses, tells whether the folder takes a new
  // file of such a name.
  const size_t slash = path.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
  const size_t length = path.size() - folder.size();
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring probe = L"~ke-probe-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
    if (probe.size() < length) probe.append(length - probe.size(), L'x');
    // Deleted by the system when the handle closes, even if the program dies
    // before that.
    const t_FileHandle file(CreateFileW((folder + probe).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                                        nullptr));
    if (file) return kSuccess;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return t_SystemError(error);
  }
  return t_SystemError(ERROR_FILE_EXISTS);
}

t_SystemError DeleteFilePath(const std::wstring& path) {
  return DeleteFileW(path.c_str()) ? kSuccess : LastSystemError();
}

t_SystemError RenameReplacing(const std::wstring& from, const std::wstring& to) {
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) ? kSuccess : LastSystemError();
}

t_SystemError CopyToNewFile(const std::wstring& from, const std::wstring& to) {
  if (!CopyFileW(from.c_str(), to.c_str(), TRUE)) return LastSystemError();
  t_FileHandle file(CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  DWORD error = 0;
  if (!file || !FlushFileBuffers(file.Get())) error = GetLastError();
  file.Reset();
  if (error != 0) DeleteFileW(to.c_str());
  return t_SystemError(error);
}

bool LastWriteTime(const std::wstring& path, int64_t& time) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
  time = static_cast<int64_t>((static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                              data.ftLastWriteTime.dwLowDateTime);
  return true;
}

bool SourceChangeTime(const std::wstring& path, int64_t& time) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
  auto ticks = [](const FILETIME& t) {
    return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
  };
  FILETIME now_time;
  GetSystemTimeAsFileTime(&now_time);
  const int64_t written = ticks(data.ftLastWriteTime);
  const int64_t created = ticks(data.ftCreationTime);
  time = written > ticks(now_time) && created < written ? created : written;
  return true;
}

bool SecondsSinceLastWrite(const std::wstring& path, int64_t& seconds) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
  FILETIME now_time;
  GetSystemTimeAsFileTime(&now_time);
  auto ticks = [](const FILETIME& t) {
    return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
  };
  seconds = (ticks(now_time) - ticks(data.ftLastWriteTime)) / 10000000;
  return true;
}

}  // namespace mox::sys
