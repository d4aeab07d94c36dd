// SPDX-License-Identifier: GPL-2.0-or-later
// Time stamps: 64-bit seconds since 1970-01-01 UTC, shown in local time.
#pragma once
#include <cstdint>
#include <string>

namespace mox::sys {

int64_t NowSeconds();

// "%Y.%m.%d %X" in local time, for example "2026.12.13 18:53:46".
std::wstring FormatLocalTime(int64_t seconds);

}  // namespace mox::sys
