// SPDX-License-Identifier: GPL-2.0-or-later
// The encoder's status line and percentage out of the bytes the progress
// reader took from the pipe in one tick.
#include <cmath>
#include <limits>
#include <string>

#include "process/child_process.h"
#include "sys/number_text.h"

namespace mox::process {

bool ParseProgress(const char* bytes, size_t count, int32_t& percentage, std::wstring& line) {
  // The reader's buffer holds the bytes and one zero byte more; dropping the
  // last two drops that zero and the carriage return ending the newest line.
  if (count == 0) return false;
  const size_t size = count - 1;

  // The newest line starts after the last carriage return; carriage returns
  // and line feeds at its start are skipped.
  size_t start = 0;
  for (size_t i = size; i > 0; --i) {
    if (bytes[i - 1] == '\r') {
      start = i - 1;
      break;
    }
  }
  while (start < size && (bytes[start] == '\r' || bytes[start] == '\n')) ++start;

  // The text is ASCII: widen byte by byte.
  line.clear();
  line.reserve(size - start);
  for (size_t i = start; i < size; ++i) line += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));

  // Only the first bracket pair counts, and it must end in "%]".
  const size_t open = line.find(L'[');
  if (open == std::wstring::npos) return false;
  const size_t close = line.find(L']', open);
  if (close == std::wstring::npos || close < open + 2 || line[close - 1] != L'%') return false;

  size_t first = open + 1;
  while (first < close - 1 && line[first] == L' ') ++first;
  std::string number;
  for (size_t i = first; i < close - 1; ++i) number += static_cast<char>(line[i]);

  const std::optional<float> parsed = mox::sys::FloatFrom(number);
  if (!parsed) return false;
  const float value = *parsed;
  // Infinities, NaN and values beyond the integer's range are no percentage
  // (the encoder never prints them; the conversion accepts them).
  if (!std::isfinite(value) || value >= 2147483648.0f || value <= -2147483649.0f) return false;
  percentage = static_cast<int32_t>(value);  // toward zero
  return true;
}

}  // namespace mox::process
