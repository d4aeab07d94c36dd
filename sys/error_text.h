// SPDX-License-Identifier: GPL-2.0-or-later
// The system's own words for an error code.
#pragma once
#include <cstdint>
#include <string>

#include "sys/status.h"

namespace mox::sys {

// The system's description of `error` ("No space left on device"), without a
// trailing full stop or line end. A failure code of the HRESULT form
// 0x8007xxxx (what RemoveFolderTree returns) is described by the system
// error inside it. Empty for Ok; a code the system does not know gives
// "error N". A code kept as a number (a task's error detail) is described
// through t_SystemError(code).
std::wstring SystemErrorText(t_SystemError error);

// The platform's lookup behind it: the system's text for a plain error code,
// empty when it has none.
std::wstring SystemMessage(uint32_t code);

}  // namespace mox::sys
