// SPDX-License-Identifier: GPL-2.0-or-later
#include "sys/error_text.h"

namespace mox::sys {

std::wstring SystemErrorText(t_SystemError error) {
  uint32_t code = error.Code();
  if (code == 0) return std::wstring();
  if ((code & 0xFFFF0000u) == 0x80070000u) code &= 0xFFFFu;
  std::wstring text = SystemMessage(code);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
    text.pop_back();
  if (text.empty()) text = L"error " + std::to_wstring(code);
  return text;
}

}  // namespace mox::sys
