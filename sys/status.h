// SPDX-License-Identifier: GPL-2.0-or-later
// How sys/ and process/ report a failure.
//
// A function that does something that can fail returns a t_SystemError: 0
// for success, otherwise the system's own code for what went wrong
// (GetLastError on Windows, errno on POSIX) or, where a COM call failed, its
// HRESULT (a value with the top bit set; the POSIX folder removal wraps its
// errno the same way, 0x8007xxxx). SystemErrorText (sys/error_text.h)
// describes every such value. These functions are [[nodiscard]]: a caller
// acts on the code, or says with IgnoreFailure that the step is best effort
// and that its failure changes nothing.
//
// A function that finds something out rather than does it (whether a path
// exists, whether a lock was taken or is busy, what kind of file stood at a
// path) returns its verdict, a bool or an enum, also [[nodiscard]], with the
// system error beside it where a caller needs one.
//
// t_File (sys/file.h) is the one part that raises exceptions: its views are
// read deep inside the media parsers, where any failure ends the whole read;
// its t_BadOperation carries the same system error.
#pragma once
#include <cstdint>

namespace mox::sys {

using t_SystemError = uint32_t;

inline constexpr t_SystemError kSuccess = 0;

// Marks a status (a t_SystemError, a verdict, a tool's exit code) that the
// caller drops on purpose: the step was best effort.
template <typename T>
constexpr void IgnoreFailure(const T& /*status*/) noexcept {}

}  // namespace mox::sys
