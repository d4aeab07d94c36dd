// SPDX-License-Identifier: GPL-2.0-or-later
// Numbers read from text: the configuration's whole numbers and flags, and
// the percentage in the encoder's status line. The whole text must be the
// number; no blanks, no thousands separators, the C locale's decimal point.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace mox::sys {

// Decimal digits after an optional sign, leading zeros allowed. A minus
// sign negates modulo 2^32 ("-1" is 4294967295, "-0" is 0); a value beyond
// 32 bits, before the sign is applied, is no number.
std::optional<uint32_t> WholeNumberFrom(std::string_view text);
std::optional<uint32_t> WholeNumberFrom(std::wstring_view text);

// "0" or "1", after any number of zeros and an optional sign: a plus sign
// before either, a minus sign only before 0 ("+1", "001", "-0").
std::optional<bool> FlagFrom(std::string_view text);
std::optional<bool> FlagFrom(std::wstring_view text);

// A decimal number with an optional sign, fraction and exponent ("+.5",
// "1e1", "5."), or an infinity or NaN by name ("inf", "-nan"). A value too
// small for a float is zero (with its sign); one too large is no number.
std::optional<float> FloatFrom(std::string_view text);

}  // namespace mox::sys
