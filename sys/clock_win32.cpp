// SPDX-License-Identifier: GPL-2.0-or-later
#include "sys/clock.h"

#include <ctime>
#include <cwchar>

namespace mox::sys {

// Uses the 64-bit time calls of the C runtime, so that seconds past 2038 work in a 32-bit process
// too.
int64_t NowSeconds() { return static_cast<int64_t>(_time64(nullptr)); }

std::wstring FormatLocalTime(int64_t seconds) {
  const __time64_t time = seconds;
  std::tm local{};
  // Fails for negative seconds (before 1970), which gives an empty string.
  if (_localtime64_s(&local, &time) != 0) return {};
  wchar_t buffer[64];
  const size_t length = std::wcsftime(buffer, 64, L"%Y.%m.%d %X", &local);
  return std::wstring(buffer, length);
}

}  // namespace mox::sys
