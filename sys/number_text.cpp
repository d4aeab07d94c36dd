// SPDX-License-Identifier: GPL-2.0-or-later
#include "sys/number_text.h"

#include <charconv>
#include <string>

namespace mox::sys {

namespace {

// Wide text holds a number only in ASCII: anything else fails the whole.
std::optional<std::string> AsciiFrom(std::wstring_view text) {
  std::string narrow;
  narrow.reserve(text.size());
  for (const wchar_t c : text) {
    if (c <= 0 || c > 0x7F) return std::nullopt;
    narrow += static_cast<char>(c);
  }
  return narrow;
}

// Whether a decimal number whose value a float cannot hold is smaller than
// one (it underflowed) rather than larger: the power of ten of its first
// significant digit, counted from the digits and the exponent, is negative.
// A number with no significant digit is zero and never gets here.
bool IsBelowOne(std::string_view text) {
  size_t at = 0;
  if (at < text.size() && text[at] == '-') ++at;
  int64_t power = -1;  // of the first significant digit, before the exponent
  bool seen_digit = false, after_point = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '.') {
      after_point = true;
    } else if (c >= '0' && c <= '9') {
      if (c != '0') seen_digit = true;
      if (!seen_digit && after_point) --power;
      if (seen_digit && !after_point) ++power;
      if (seen_digit && after_point) break;
    } else {
      break;
    }
  }
  if (!seen_digit) return true;
  while (at < text.size() && text[at] != 'e' && text[at] != 'E') ++at;
  if (at == text.size()) return power < 0;
  ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  int64_t exponent = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    if (exponent < 1000000) exponent = exponent * 10 + (text[at] - '0');  // far beyond any float already
  }
  return power + (negative ? -exponent : exponent) < 0;
}

}  // namespace

std::optional<uint32_t> WholeNumberFrom(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative || (!text.empty() && text.front() == '+')) text.remove_prefix(1);
  // from_chars takes no sign for an unsigned type: a second one fails here.
  uint32_t value = 0;
  const char* end = text.data() + text.size();
  const std::from_chars_result result = std::from_chars(text.data(), end, value);
  if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
  return negative ? 0u - value : value;
}

std::optional<uint32_t> WholeNumberFrom(std::wstring_view text) {
  const std::optional<std::string> ascii = AsciiFrom(text);
  return ascii ? WholeNumberFrom(*ascii) : std::nullopt;
}

std::optional<bool> FlagFrom(std::string_view text) {
  if (text.empty() || (text.back() != '0' && text.back() != '1')) return std::nullopt;
  const bool value = text.back() == '1';
  text.remove_suffix(1);
  if (!text.empty() && (text.front() == '+' || (text.front() == '-' && !value))) text.remove_prefix(1);
  for (const char c : text) {
    if (c != '0') return std::nullopt;
  }
  return value;
}

std::optional<bool> FlagFrom(std::wstring_view text) {
  const std::optional<std::string> ascii = AsciiFrom(text);
  return ascii ? FlagFrom(*ascii) : std::nullopt;
}

std::optional<float> FloatFrom(std::string_view text) {
  // from_chars takes a minus sign only; one plus sign before the number is
  // read here, and a sign after it fails the number.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  float value = 0;
  const char* end = text.data() + text.size();
  const std::from_chars_result result = std::from_chars(text.data(), end, value, std::chars_format::general);
  if (result.ptr != end) return std::nullopt;
  if (result.ec == std::errc()) return value;
  if (result.ec == std::errc::result_out_of_range && IsBelowOne(text)) return text.front() == '-' ? -0.0f : 0.0f;
  return std::nullopt;
}

}  // namespace mox::sys
