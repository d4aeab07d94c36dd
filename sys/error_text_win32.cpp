// SPDX-License-Identifier: GPL-2.0-or-later
#include <windows.h>

#include <string>

#include "sys/error_text.h"
#include "sys/handle_win32.h"

namespace mox::sys {

// Looks the code up in the system's message table and copies the text out of the buffer that the
// call allocates.
std::wstring SystemMessage(uint32_t code) {
  t_LocalMemory<wchar_t> buffer;
  // ALLOCATE_BUFFER makes the call store a pointer through the cast argument; IGNORE_INSERTS keeps
  // sequences such as %1 as they are, since no arguments are passed.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, code,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(buffer.Receive()), 0, nullptr);
  return length > 0 && buffer ? std::wstring(buffer.Get(), length) : std::wstring();
}

}  // namespace mox::sys
