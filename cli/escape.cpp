// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/escape.h"

#include <cstdint>

namespace cli {
namespace {

// wchar_t holds UTF-16 on Windows and whole code points on POSIX.
constexpr bool kUtf16 = sizeof(wchar_t) == 2;

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// On POSIX a system name carries each byte that was not well-formed UTF-8 as
// U+DC00 + byte (sys/text.h). On Windows such a value is a lone surrogate of
// the name's UTF-16 and is shown as one.
bool IsCarriedByte(char32_t c) { return !kUtf16 && c >= 0xDC80 && c <= 0xDCFF; }

// The code point at `i` and how many units of `text` it takes: a surrogate
// pair is one code point, a lone surrogate stays what it is.
char32_t CodePointAt(std::wstring_view text, size_t i, size_t& units) {
  units = 1;
  char32_t c = static_cast<char32_t>(text[i]);
  if constexpr (kUtf16) {
    c &= 0xFFFF;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
      const char32_t low = static_cast<char32_t>(text[i + 1]) & 0xFFFF;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        units = 2;
        return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      }
    }
  }
  return c;
}

void AppendHex(std::wstring& out, const wchar_t* prefix, uint32_t value, int digits) {
  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  out += prefix;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

// The escape of a C0 control character or DEL, the same in both forms.
void AppendControl(std::wstring& out, char32_t c) {
  switch (c) {
    case 0x07: out += L"\\a"; return;
    case 0x08: out += L"\\b"; return;
    case 0x09: out += L"\\t"; return;
    case 0x0A: out += L"\\n"; return;
    case 0x0B: out += L"\\v"; return;
    case 0x0C: out += L"\\f"; return;
    case 0x0D: out += L"\\r"; return;
    case 0x1B: out += L"\\e"; return;
    default: AppendHex(out, L"\\x", c, 2);
  }
}

bool IsC0OrDel(char32_t c) { return c < 0x20 || c == 0x7F; }
bool IsC1(char32_t c) { return c >= 0x80 && c <= 0x9F; }

// The byte order mark and the controls of the writing direction: shown raw
// they hide themselves and turn the text around them ("clip\u202Eiva.mp4"
// reads as another name).
bool IsFormatControl(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
         c == 0xFEFF;
}

// The UTF-8 bytes of a character below U+10000 as \xNN escapes.
void AppendUtf8Bytes(std::wstring& out, char32_t c) {
  if (c < 0x800) {
    AppendHex(out, L"\\x", 0xC0 | (c >> 6), 2);
  } else {
    AppendHex(out, L"\\x", 0xE0 | (c >> 12), 2);
    AppendHex(out, L"\\x", 0x80 | ((c >> 6) & 0x3F), 2);
  }
  AppendHex(out, L"\\x", 0x80 | (c & 0x3F), 2);
}

// Appends the text form's escape of `c` when it needs one.
bool AppendTextEscape(std::wstring& out, char32_t c) {
  if (IsC0OrDel(c)) {
    AppendControl(out, c);
  } else if (IsC1(c) || IsFormatControl(c)) {
    AppendHex(out, L"\\u", c, 4);
  } else if (IsCarriedByte(c)) {
    AppendHex(out, L"\\x", c - 0xDC00, 2);
  } else if (IsSurrogate(c)) {
    AppendHex(out, L"\\u", c, 4);
  } else if (c > 0x10FFFF) {
    AppendHex(out, L"\\U", c, 8);
  } else {
    return false;
  }
  return true;
}

bool IsHex(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F') || (c >= L'a' && c <= L'f'); }

// The length of the escape that starts at `i` ("\e", "\x1B", "\u0085",
// "\U00110000", and "\\" and "\'" of the path form), or 0.
size_t EscapeLength(std::wstring_view text, size_t i) {
  if (text[i] != L'\\' || i + 1 >= text.size()) return 0;
  size_t digits = 0;
  switch (text[i + 1]) {
    case L'a': case L'b': case L't': case L'n': case L'v': case L'f': case L'r': case L'e':
    case L'\\': case L'\'':
      return 2;
    case L'x': digits = 2; break;
    case L'u': digits = 4; break;
    case L'U': digits = 8; break;
    default: return 0;
  }
  if (i + 2 + digits > text.size()) return 0;
  for (size_t k = 0; k < digits; ++k) {
    if (!IsHex(text[i + 2 + k])) return 0;
  }
  return 2 + digits;
}

struct t_Range {
  char32_t first, last;
};

// Marks drawn over the character before them, and characters of no width.
constexpr t_Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},
    {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0900, 0x0902},
    {0x093A, 0x093A}, {0x093C, 0x093C}, {0x0941, 0x0948}, {0x094D, 0x094D}, {0x0E31, 0x0E31},
    {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
    {0x2060, 0x2064}, {0x20D0, 0x20FF}, {0x302A, 0x302D}, {0x3099, 0x309A}, {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

// Characters a terminal draws two columns wide (East Asian wide and full-width
// forms, emoji).
constexpr t_Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615}, {0x2648, 0x2653}, {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55},
    {0x2E80, 0x3029},   {0x302E, 0x303E},   {0x3041, 0x3098}, {0x309B, 0x33FF}, {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},
    {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x16FE0, 0x16FE4},
    {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E},
    {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F300, 0x1F320}, {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C},
    {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA}, {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4},
    {0x1F3F8, 0x1F43E}, {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E},
    {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F},
    {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2}, {0x1F6D5, 0x1F6D7}, {0x1F6EB, 0x1F6EC},
    {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF},
    {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

template <size_t N>
constexpr bool Sorted(const t_Range (&ranges)[N]) {
  for (size_t i = 0; i < N; ++i) {
    if (ranges[i].first > ranges[i].last || (i > 0 && ranges[i - 1].last >= ranges[i].first)) return false;
  }
  return true;
}
static_assert(Sorted(kZeroWidth) && Sorted(kWide), "the width tables are searched in order");

template <size_t N>
bool InRanges(const t_Range (&ranges)[N], char32_t c) {
  // The tables are short and sorted; a scan that stops early is enough.
  for (const t_Range& range : ranges) {
    if (c < range.first) return false;
    if (c <= range.last) return true;
  }
  return false;
}

size_t CharacterColumns(char32_t c) {
  if (InRanges(kZeroWidth, c)) return 0;
  return InRanges(kWide, c) ? 2 : 1;
}

// Walks `shown` in the pieces a cut may not split: an escape, or one code
// point; `piece(units, columns)` returns false to stop.
template <typename Piece>
void ForEachPiece(std::wstring_view shown, Piece piece) {
  size_t i = 0;
  while (i < shown.size()) {
    size_t units = EscapeLength(shown, i);
    size_t columns = units;
    if (units == 0) columns = CharacterColumns(CodePointAt(shown, i, units));
    if (!piece(units, columns)) return;
    i += units;
  }
}

}  // namespace

std::wstring EscapeText(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  size_t units = 0;
  for (size_t i = 0; i < text.size(); i += units) {
    const char32_t c = CodePointAt(text, i, units);
    if (!AppendTextEscape(out, c)) out.append(text.substr(i, units));
  }
  return out;
}

std::wstring EscapePath(std::wstring_view path) {
  std::wstring shown = EscapeText(path);
#ifdef _WIN32
  return shown;
#else
  if (shown == path) return shown;
  // The bytes of the name as ToSystemName gives them, in bash's $'...'.
  shown = L"$'";
  for (const wchar_t unit : path) {
    const auto c = static_cast<char32_t>(unit);
    if (c == L'\\' || c == L'\'') {
      shown += L'\\';
      shown += unit;
    } else if (IsC0OrDel(c)) {
      AppendControl(shown, c);
    } else if (IsC1(c)) {
      AppendHex(shown, L"\\x", 0xC2, 2);  // its UTF-8 bytes
      AppendHex(shown, L"\\x", c, 2);
    } else if (IsFormatControl(c)) {
      AppendUtf8Bytes(shown, c);
    } else if (IsCarriedByte(c)) {
      AppendHex(shown, L"\\x", c - 0xDC00, 2);
    } else if (IsSurrogate(c) || c > 0x10FFFF) {
      shown += L'\xFFFD';  // what ToSystemName writes for it
    } else {
      shown += unit;
    }
  }
  return shown + L"'";
#endif
}

size_t TextColumns(std::wstring_view shown) {
  size_t total = 0;
  ForEachPiece(shown, [&](size_t, size_t columns) {
    total += columns;
    return true;
  });
  return total;
}

std::wstring CutToColumns(std::wstring_view shown, size_t columns) {
  size_t length = 0;
  size_t used = 0;
  ForEachPiece(shown, [&](size_t units, size_t piece_columns) {
    if (used + piece_columns > columns) return false;
    used += piece_columns;
    length += units;
    return true;
  });
  return std::wstring(shown.substr(0, length));
}

}  // namespace cli
