// SPDX-License-Identifier: GPL-2.0-or-later
// Numbers read from text: the cases where a reading built on the standard
// library's conversions needs help of its own (signs, wrapping, flags with
// zeros in front, values too small for a float).
#include "sys/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace {

using mox::sys::FlagFrom;
using mox::sys::FloatFrom;
using mox::sys::WholeNumberFrom;

// The digits must fit 32 bits before the sign is applied, and a minus then wraps modulo 2^32: -1
// gives 4294967295 and -4294967295 gives 1, while 4294967296 is refused with either sign.
TEST(NumberText, WholeNumbersTakeOneSignAndWrapANegativeOne) {
  const struct {
    const char* text;
    std::optional<uint32_t> value;
  } cases[] = {
      {"0", 0u}, {"007", 7u}, {"+3", 3u}, {"-0", 0u}, {"-1", 4294967295u}, {"-4294967295", 1u},
      {"4294967295", 4294967295u}, {"4294967296", std::nullopt}, {"-4294967296", std::nullopt},
      {"+-1", std::nullopt}, {"--1", std::nullopt}, {"-", std::nullopt}, {"+", std::nullopt},
      {"", std::nullopt}, {"1 ", std::nullopt}, {"0x10", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WholeNumberFrom(std::string(c.text)), c.value) << '"' << c.text << '"';
    const std::string narrow = c.text;
    // Copying through the iterators widens one char at a time, which is enough here because the
    // texts in the table are ASCII. The wide reading must agree with the narrow one, failures
    // included.
    EXPECT_EQ(WholeNumberFrom(std::wstring(narrow.begin(), narrow.end())), c.value) << '"' << c.text << '"';
  }
  // Digits of other scripts, and characters whose low byte is a digit, are not digits.
  EXPECT_EQ(WholeNumberFrom(std::wstring(L"\uff11")), std::nullopt);
  EXPECT_EQ(WholeNumberFrom(std::wstring(L"1\u0130")), std::nullopt);  // low byte '0'
}

// A minus sign is accepted in front of zeros but not in front of a one, so -000 is false while -1
// and -01 have no value. In 10 the one is followed by another digit, which is refused rather than
// read as true.
TEST(NumberText, FlagsAreZeroOrOneAfterZerosAndASign) {
  const struct {
    const char* text;
    std::optional<bool> value;
  } cases[] = {
      {"1", true}, {"0", false}, {"001", true}, {"+001", true}, {"-000", false}, {"-1", std::nullopt},
      {"-01", std::nullopt}, {"+", std::nullopt}, {"0+1", std::nullopt}, {"10", std::nullopt},
      {"2", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FlagFrom(std::string(c.text)), c.value) << '"' << c.text << '"';
    const std::string narrow = c.text;
    EXPECT_EQ(FlagFrom(std::wstring(narrow.begin(), narrow.end())), c.value) << '"' << c.text << '"';
  }
}

// Too small and too large are treated differently. 1e-50 lies below the smallest float and becomes
// zero, 1e-40 still fits as a denormal and keeps its value, and 1e39 is above the largest float
// and has no value. Long digit strings are judged together with their exponent: the thirty digits
// with e-90 come to about 1.2e-61, hence zero.
TEST(NumberText, FloatsTakeAPlusSignAndUnderflowToZero) {
  const struct {
    const char* text;
    std::optional<float> value;
  } cases[] = {
      {"+.5", 0.5f}, {"5.", 5.0f}, {"00.5e0001", 5.0f}, {"1E5", 1e5f}, {"-2.5", -2.5f},
      {"1e-50", 0.0f}, {"0.000000000000000000000000000000000000000000000000001", 0.0f},
      {"123456789012345678901234567890e-90", 0.0f}, {"1e-40", 1e-40f},
      {"1e39", std::nullopt}, {"100000000000000000000000000000000000000000e-2", std::nullopt},
      {"3.4028236e38", std::nullopt}, {"+-5", std::nullopt}, {"++5", std::nullopt}, {"-+5", std::nullopt},
      {"0x10", std::nullopt}, {"1e", std::nullopt}, {"1e+", std::nullopt}, {".", std::nullopt},
      {" 5", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatFrom(c.text), c.value) << '"' << c.text << '"';
  const std::optional<float> negative_zero = FloatFrom("-1e-50");
  ASSERT_TRUE(negative_zero.has_value());
  // Negative zero compares equal to zero, so the sign bit has to be looked at separately.
  EXPECT_TRUE(*negative_zero == 0.0f && std::signbit(*negative_zero));
  const std::optional<float> infinity = FloatFrom("+inf");
  ASSERT_TRUE(infinity.has_value());
  EXPECT_TRUE(std::isinf(*infinity));
  // NaN differs from itself, so a row in the table above could not match it.
  const std::optional<float> nan = FloatFrom("nan");
  ASSERT_TRUE(nan.has_value());
  EXPECT_TRUE(std::isnan(*nan));
}

}  // namespace
