// SPDX-License-Identifier: GPL-2.0-or-later
// Checked integer arithmetic for file sizes and offsets. Overflow raises
// SafeIntException with the code SafeIntArithmeticOverflow; nothing wraps
// silently. MinGW ships no checked-integer library, so this is a small one of
// our own built on the compilers' overflow builtins.
#pragma once
#include <cstdint>
#include <exception>

namespace mox::sys {

enum SafeIntError : int32_t {
  SafeIntNoError = 0,
  SafeIntArithmeticOverflow = 1,
  SafeIntDivideByZero = 2,
};

class SafeIntException : public std::exception {
 public:
  explicit SafeIntException(SafeIntError code = SafeIntArithmeticOverflow) : m_code(code) {}
  const char* what() const noexcept override {
    return m_code == SafeIntDivideByZero ? "SafeInt: divide by zero" : "SafeInt: arithmetic overflow";
  }
  SafeIntError m_code;
};

// a + b; raises on wrap.
template <typename T>
inline T SafeAdd(T a, T b) {
  T sum;
  if (__builtin_add_overflow(a, b, &sum)) throw SafeIntException();
  return sum;
}

// a - b; raises when b is larger than a (for unsigned T) or on wrap.
template <typename T>
inline T SafeSubtract(T a, T b) {
  T difference;
  if (__builtin_sub_overflow(a, b, &difference)) throw SafeIntException();
  return difference;
}

// a * b computed at full width; raises unless the product fits in T.
template <typename T, typename A, typename B>
inline T SafeMultiply(A a, B b) {
  T product;
  if (__builtin_mul_overflow(a, b, &product)) throw SafeIntException();
  return product;
}

}  // namespace mox::sys
