// SPDX-License-Identifier: GPL-2.0-or-later
// Whether the system is Windows 7 (version 6.1) or later; false elsewhere.
#pragma once

namespace mox::sys {

#ifdef _WIN32
bool Windows7OrLater();
#else
inline bool Windows7OrLater() { return false; }
#endif

}  // namespace mox::sys
