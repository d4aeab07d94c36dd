// SPDX-License-Identifier: GPL-2.0-or-later
// How sys/ and process/ report a failure.
//
// sys/: a function that does something that can fail returns a
// t_SystemError, a value that cannot be dropped unnoticed: Ok() for success,
// otherwise Code() is the system's own code for what went wrong
// (GetLastError on Windows, errno on POSIX) or, where a COM call failed, its
// HRESULT (a value with the top bit set; the POSIX folder removal wraps its
// errno the same way, 0x8007xxxx). SystemErrorText (sys/error_text.h)
// describes every such value. A caller acts on it, or says with IgnoreFailure
// that the step is best effort and that its failure changes nothing. What
// such a function makes (a handle, a size, a view) goes to an out-parameter,
// so that the result has one shape everywhere. A function that finds
// something out rather than does it (whether a path exists, whether a lock
// was taken or is busy, what kind of file stood at a path) returns its
// verdict, a bool or an enum (marked [[nodiscard]] where it is declared),
// with the t_SystemError beside it where a caller needs one. t_File
// (sys/file.h) is the one part that raises exceptions: its views are read
// deep inside the media parsers, where any failure ends the whole read; its
// t_BadOperation carries the same t_SystemError.
//
// process/: the same t_SystemError for starting a tool (t_ChildProcess::
// Launch), because what fails there is a system call (a missing tool, no
// descriptors or memory left), and the caller shows the system's words for
// it. What a running tool does is told by values of its own: t_WaitResult and
// t_WakeReason for its waits, its exit code (a number the tool chose, not a
// system error) from Collect.
#pragma once
#include <cstdint>

namespace mox::sys {

class [[nodiscard]] t_SystemError {
 public:
  // Success.
  constexpr t_SystemError() noexcept = default;
  // The system's code (or HRESULT) for a failure; 0 is success.
  constexpr explicit t_SystemError(uint32_t code) noexcept : code_(code) {}

  constexpr bool Ok() const noexcept { return code_ == 0; }
  constexpr bool Failed() const noexcept { return code_ != 0; }
  constexpr uint32_t Code() const noexcept { return code_; }

  friend constexpr bool operator==(t_SystemError a, t_SystemError b) noexcept { return a.code_ == b.code_; }
  friend constexpr bool operator!=(t_SystemError a, t_SystemError b) noexcept { return a.code_ != b.code_; }

 private:
  uint32_t code_ = 0;
};

inline constexpr t_SystemError kSuccess{};

// Marks a status (a t_SystemError, a verdict, a tool's exit code) that the
// caller drops on purpose: the step was best effort.
template <typename T>
constexpr void IgnoreFailure(const T& /*status*/) noexcept {}

}  // namespace mox::sys
