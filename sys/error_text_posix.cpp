// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstring>
#include <string>

#include "sys/error_text.h"

#include "sys/text.h"

namespace mox::sys {
namespace {

// strerror_r comes in two forms; both are taken.
[[maybe_unused]] const char* Message(int result, const char* buffer) { return result == 0 ? buffer : ""; }
[[maybe_unused]] const char* Message(const char* result, const char*) { return result; }

}  // namespace

std::wstring SystemMessage(uint32_t code) {
  char buffer[256] = {};
  const char* text = Message(strerror_r(static_cast<int>(code), buffer, sizeof buffer), buffer);
  // glibc names codes it does not know "Unknown error N".
  if (text == nullptr || std::strncmp(text, "Unknown error", 13) == 0) return std::wstring();
  return FromUtf8(text);
}

}  // namespace mox::sys
