// SPDX-License-Identifier: GPL-2.0-or-later
#include "sys/windows_version.h"

#include <windows.h>

namespace mox::sys {

// Reads GetVersion's low word, whose low byte is major and high byte minor: 0x0106 is 6.1.
bool Windows7OrLater() {
  const DWORD version = GetVersion();
  const DWORD major = LOBYTE(LOWORD(version));
  const DWORD minor = HIBYTE(LOWORD(version));
  return major > 6 || (major == 6 && minor >= 1);
}

}  // namespace mox::sys
