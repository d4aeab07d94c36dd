// SPDX-License-Identifier: GPL-2.0-or-later
#include "sys/module.h"

#include <windows.h>

#include <vector>

namespace mox::sys {

std::wstring ProgramFolder() {
  std::vector<wchar_t> buffer(1);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    // The length leaves out the terminating null, and a cut path returns the full buffer size, so
    // only a smaller length proves the path whole: 3 characters need a buffer of 4.
    if (length < buffer.size()) {
      std::wstring path(buffer.data(), length);
      const size_t slash = path.rfind(L'\\');
      return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
    }
    // The path was cut to fit the buffer: try again with a buffer one
    // character longer than what came back, until the whole path fits.
    buffer.assign(static_cast<size_t>(length) + 1, L'\0');
  }
}

namespace {

// A program may carry one file under two numbers: the second number then
// holds a KE_SAME_AS resource, the 16-bit number the bytes are stored under.
uint32_t StoredUnder(HMODULE module, uint32_t id) {
  HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), L"KE_SAME_AS");
  HGLOBAL handle = info ? LoadResource(module, info) : nullptr;
  // The size is checked before the bytes are used, so a resource too short for a 16-bit number
  // counts as none and the caller gets its own `id` back.
  const void* data = handle && SizeofResource(module, info) >= sizeof(WORD) ? LockResource(handle) : nullptr;
  if (data == nullptr) return id;
  WORD same = 0;
  CopyMemory(&same, data, sizeof same);
  return same;
}

}  // namespace

t_SystemError LoadResourceBytes(uint32_t id, t_ResourceBytes& bytes) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), L"RT_RCDATA");
  if (info == nullptr) {
    const uint32_t stored = StoredUnder(module, id);
    if (stored != id) info = FindResourceW(module, MAKEINTRESOURCEW(stored), L"RT_RCDATA");
    if (info == nullptr) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  }
  HGLOBAL handle = info ? LoadResource(module, info) : nullptr;
  const DWORD size = info ? SizeofResource(module, info) : 0;
  const void* data = handle && size ? LockResource(handle) : nullptr;
  if (data == nullptr) {
    const DWORD error = GetLastError();
    return t_SystemError(error != 0 ? error : ERROR_RESOURCE_DATA_NOT_FOUND);
  }
  bytes.data = static_cast<const uint8_t*>(data);
  bytes.size = size;
  return kSuccess;
}

uint32_t ProcessId() { return GetCurrentProcessId(); }

std::wstring HostName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &size)) return L"host";
  std::wstring host;
  // On success `size` has changed from the buffer's capacity to the name's length without the
  // null.
  for (DWORD i = 0; i < size; ++i) {
    const wchar_t c = name[i];
    const bool plain = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'.' ||
                       c == L'-';
    host += plain ? c : L'_';
  }
  return host.empty() ? L"host" : host;
}

bool ProcessIsAlive(uint32_t id) {
  if (id == 0) return false;
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
  // Being refused access proves that the process exists; other errors count as not running.
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  // An ended process can still be opened while someone holds a handle to it. Its object is then
  // signaled, so only a wait that times out at once means it is running.
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

}  // namespace mox::sys
