// SPDX-License-Identifier: GPL-2.0-or-later
#include "sys/text.h"

#include <cstdint>

namespace mox::sys {
namespace {

// Converts between wide strings and UTF-8, and compares narrow strings without regard to ASCII
// case. Encode and Decode do the conversions; their flag chooses what becomes of malformed input.
// Plain text gets U+FFFD, which loses the original, while system names carry each bad byte as an
// escape, so that FromSystemName followed by ToSystemName gives back the same bytes.
constexpr char32_t kReplacement = 0xFFFD;

// Expects a code point already checked by the caller. U+20AC takes the three-byte branch and gives
// E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Where wchar_t has 16 bits, U+1F600 becomes the pair D83D DE00; elsewhere it stays one unit.
void AppendWide(std::wstring& out, char32_t c) {
  if constexpr (sizeof(wchar_t) == 2) {
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (c >> 10));
      out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
      return;
    }
  }
  out += static_cast<wchar_t>(c);
}

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Code points U+DC80..U+DCFF stand for the bytes 0x80..0xFF that were not part
// of well-formed UTF-8 in a system name.
constexpr char32_t kEscapeBase = 0xDC00;
bool IsEscapedByte(char32_t c) { return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF; }

std::string Encode(std::wstring_view text, bool restore_bytes) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = static_cast<char32_t>(text[i]);
    if constexpr (sizeof(wchar_t) == 2) {
      c &= 0xFFFF;
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
        const char32_t low = static_cast<char32_t>(text[i + 1]) & 0xFFFF;
        if (low >= 0xDC00 && low <= 0xDFFF) {
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          ++i;
        }
      }
    }
    // Must come before the surrogate test below, which would turn the escapes into U+FFFD, as they
    // lie in the surrogate range.
    if (restore_bytes && IsEscapedByte(c)) {
      out += static_cast<char>(c - kEscapeBase);
      continue;
    }
    if (IsSurrogate(c) || c > 0x10FFFF) c = kReplacement;
    AppendUtf8(out, c);
  }
  return out;
}

std::wstring Decode(std::string_view text, bool escape_bytes) {
  std::wstring out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<uint8_t>(text[i]);
    size_t length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if (b0 < 0x80) {
      length = 1, c = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
      length = 2, c = b0 & 0x1F, minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      length = 3, c = b0 & 0x0F, minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      length = 4, c = b0 & 0x07, minimum = 0x10000;
    }
    // The length test comes first, so a sequence cut off by the end of the text is never read past
    // it.
    bool ok = length != 0 && i + length <= text.size();
    for (size_t k = 1; ok && k < length; ++k) {
      const auto b = static_cast<uint8_t>(text[i + k]);
      ok = (b & 0xC0) == 0x80;
      c = (c << 6) | (b & 0x3F);
    }
    // Refuses overlong forms (C0 80 decodes to 0, below the minimum 0x80), encoded surrogates and
    // values past U+10FFFF.
    if (ok && length > 1 && (c < minimum || c > 0x10FFFF || IsSurrogate(c))) ok = false;
    if (!ok) {
      // A byte below 0x80 is always well-formed, so only 0x80..0xFF get here.
      AppendWide(out, escape_bytes ? kEscapeBase + b0 : kReplacement);
      // Moves on by one byte, not by `length`, so a valid character after a broken sequence
      // survives: E2 82 41 gives two bad bytes, then "A".
      ++i;
      continue;
    }
    AppendWide(out, c);
    i += length;
  }
  return out;
}

}  // namespace

std::string ToUtf8(std::wstring_view text) { return Encode(text, false); }
std::wstring FromUtf8(std::string_view text) { return Decode(text, false); }
std::string ToSystemName(std::wstring_view name) { return Encode(name, true); }
std::wstring FromSystemName(std::string_view name) { return Decode(name, true); }

namespace {
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

// Only A to Z are folded, whatever the locale; bytes of non-ASCII characters must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
  // The size test keeps the subtraction from wrapping. An empty tail matches every text.
  return text.size() >= tail.size() && EqualsNoCase(text.substr(text.size() - tail.size()), tail);
}

}  // namespace mox::sys
