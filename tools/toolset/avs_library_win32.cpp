// SPDX-License-Identifier: GPL-2.0-or-later
// AviSynth on Windows: AviSynth.dll by the system's search order for
// libraries (the program's folder, the system folders, PATH), where the
// AviSynth installers put it.
#include <windows.h>

#include "sys/text.h"
#include "tools/toolset/avs_library.h"

namespace mox::toolset::avs {

namespace {

std::string SystemText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide = length > 0 && text ? std::wstring(text, length) : L"error " + std::to_wstring(code);
  if (text) LocalFree(text);
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ')) wide.pop_back();
  return mox::sys::ToUtf8(wide);
}

}  // namespace

const char* t_Library::Name() { return "AviSynth.dll"; }

bool t_Library::Open(std::string& error) {
  // No error box when the library or one it needs is missing.
  const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  handle_ = LoadLibraryW(L"AviSynth.dll");
  const DWORD code = GetLastError();
  SetErrorMode(previous);
  if (handle_) return true;
  error = std::string("AviSynth is not installed (AviSynth.dll: ") + SystemText(code) + ")";
  return false;
}

void* t_Library::Symbol(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void t_Library::Close() {
  if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
  handle_ = nullptr;
}

bool LegacyScriptPath(const std::string& path, std::string& legacy) {
  const std::wstring wide = mox::sys::FromUtf8(path);
  BOOL lossy = FALSE;
  const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, nullptr, 0, nullptr, &lossy);
  if (size > 0 && !lossy) {
    legacy.assign(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, &legacy[0], size, nullptr, nullptr);
    legacy.resize(static_cast<size_t>(size) - 1);
    return true;
  }
  // The short (8.3) name is plain ASCII where the volume keeps short names.
  wchar_t short_name[MAX_PATH * 4];
  const DWORD got = GetShortPathNameW(wide.c_str(), short_name, MAX_PATH * 4);
  if (got == 0 || got >= MAX_PATH * 4) return false;
  for (DWORD i = 0; i < got; ++i)
    if (short_name[i] > 0x7F) return false;
  legacy = mox::sys::ToUtf8(std::wstring(short_name, got));
  return true;
}

void LimitMemory() {
  // Not bounded here: a 32-bit tool is held by its address space; a job
  // object would have to nest inside the one a runner may put the tool in.
}

void SayOnCrash(const std::string&) {
  // Nothing more on Windows: the system reports the crash by its exception
  // code (0xC00000FD for a stack that overflowed), which the task shows. A
  // filter of the process's own would have to run on the stack that has
  // just overflowed.
}

}  // namespace mox::toolset::avs
