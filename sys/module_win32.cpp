#include "sys/module.h"

#include <windows.h>

#include <vector>

namespace mox::sys {

std::wstring ProgramFolder() {
  std::vector<wchar_t> buffer(1);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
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

bool LoadResourceBytes(uint32_t id, t_ResourceBytes& bytes, uint32_t& system_error) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), L"RT_RCDATA");
  HGLOBAL handle = info ? LoadResource(module, info) : nullptr;
  const DWORD size = info ? SizeofResource(module, info) : 0;
  const void* data = handle && size ? LockResource(handle) : nullptr;
  if (data == nullptr) {
    system_error = GetLastError();
    if (system_error == 0) system_error = ERROR_RESOURCE_DATA_NOT_FOUND;
    return false;
  }
  bytes.data = static_cast<const uint8_t*>(data);
  bytes.size = size;
  return true;
}

}  // namespace mox::sys
