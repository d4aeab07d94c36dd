// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/console_lines_win32.h"

namespace cli {

// Copies the text while tracking where the current line starts in the result, so that an erase can
// blank that line and write its text again; other escapes pass through unchanged.
std::wstring ClearLinesWithBlanks(std::wstring_view text, size_t columns) {
  static constexpr std::wstring_view kEraseLine = L"\x1b[K";
  if (columns == 0) columns = 80;
  std::wstring out;
  out.reserve(text.size());
  size_t line_start = 0;  // in `out`
  for (size_t i = 0; i < text.size();) {
    if (text.substr(i, kEraseLine.size()) == kEraseLine) {
      const std::wstring written = out.substr(line_start);
      out += L'\r';
      out.append(columns - 1, L' ');
      out += L'\r';
      // Past the blanks, so a second erase on this line copies only its text: at 4 columns, "ab",
      // the escape and "c" give "ab\r   \rabc".
      line_start = out.size();
      out += written;
      i += kEraseLine.size();
      continue;
    }
    out += text[i];
    if (text[i] == L'\r' || text[i] == L'\n') line_start = out.size();
    ++i;
  }
  return out;
}

}  // namespace cli
