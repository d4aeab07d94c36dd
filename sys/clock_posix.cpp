// SPDX-License-Identifier: GPL-2.0-or-later
#include "sys/clock.h"

#include <ctime>
#include <cwchar>

namespace mox::sys {

// Reads the system clock in whole seconds and turns such a count into text through the C library's
// local-time conversion.
int64_t NowSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

std::wstring FormatLocalTime(int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&time, &local) == nullptr) return {};
  wchar_t buffer[64];
  // The result is 0 when the text does not fit, so the string built from it is then empty.
  const size_t length = std::wcsftime(buffer, 64, L"%Y.%m.%d %X", &local);
  return std::wstring(buffer, length);
}

}  // namespace mox::sys
