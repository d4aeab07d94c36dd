// SPDX-License-Identifier: GPL-2.0-or-later
// How the command-line program shows texts from outside: what is escaped, in
// which form, and how an escaped text is measured and cut for the terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli/escape.h"

namespace {

using cli::CutToColumns;
using cli::EscapePath;
using cli::EscapeText;
using cli::TextColumns;

// Tables of inputs and expected strings drive EscapeText, EscapePath, TextColumns and
// CutToColumns. Each row of the first table passes through both escape functions, and their
// results go back into EscapeText, which must leave them as they are. Narrow makes mismatches
// readable, while HoldsRawControl judges the results without looking at the expected strings. The
// width of wchar_t, kept in kUtf16, decides which expectation of a row applies: with 16-bit units
// a path is expected in the text form, with wider ones in its own quoted form.
constexpr bool kUtf16 = sizeof(wchar_t) == 2;

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) {
    // Printable ASCII stays, the rest becomes a code in ASCII, so a failure message shows exactly
    // which character differs: é gives <U+00E9>. With 16-bit units an emoji gives two codes,
    // U+1F3AC becoming <U+D83C><U+DFAC>.
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[16];
      std::snprintf(hex, sizeof hex, "<U+%04X>", static_cast<unsigned>(c));
      out += hex;
    }
  }
  return out;
}

// A character a terminal could act on, or a carried byte / lone surrogate.
bool HoldsRawControl(const std::wstring& text) {
  for (wchar_t c : text) {
    // Where wchar_t is signed, a negative value would otherwise compare as below 0x20; as unsigned
    // it is a large number instead.
    const auto u = static_cast<unsigned>(c) & (kUtf16 ? 0xFFFFu : 0xFFFFFFFFu);
    // In order: C0, DEL with C1, and the units that carry a byte 0x80 to 0xFF. With 16-bit units
    // the low half of a valid pair can fall in the last range too, so an emoji added to the table
    // needs a low half outside it, as U+1F3AC has with DFAC.
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || (u >= 0xDC80 && u <= 0xDCFF)) return true;
  }
  return false;
}

// An empty windows_text means that `text` holds everywhere. `path` is compared only where wchar_t
// is wider than 16 bits.
struct t_EscapeCase {
  const char* name;
  std::wstring input;
  std::wstring text;  // EscapeText
  std::wstring path;  // EscapePath on POSIX (on Windows it is the text form)
  std::wstring windows_text = {};  // when Windows shows it otherwise
};

TEST(Escape, EveryKindOfCharacterInBothForms) {
  const t_EscapeCase cases[] = {
      {"plain name", L"/clips/holiday 2024.avi", L"/clips/holiday 2024.avi", L"/clips/holiday 2024.avi"},
      {"quotes and backslashes alone are nothing special", L"it's \"a\" \\ clip.avi",
       L"it's \"a\" \\ clip.avi", L"it's \"a\" \\ clip.avi"},
      {"the title and clear-screen sequences", L"x\x1b]0;PWNED\a\x1b[2J.avi", L"x\\e]0;PWNED\\a\\e[2J.avi",
       L"$'x\\e]0;PWNED\\a\\e[2J.avi'"},
      {"C0 characters with a name", L"\a\b\t\n\v\f\r\x1b", L"\\a\\b\\t\\n\\v\\f\\r\\e",
       L"$'\\a\\b\\t\\n\\v\\f\\r\\e'"},
      {"other C0 characters and NUL", std::wstring(L"\0\x01\x1f", 3), L"\\x00\\x01\\x1F", L"$'\\x00\\x01\\x1F'"},
      {"DEL", L"a\x7f", L"a\\x7F", L"$'a\\x7F'"},
      {"C1 characters, first, CSI and last", L"a\x80\x9b\x9f", L"a\\u0080\\u009B\\u009F",
       L"$'a\\xC2\\x80\\xC2\\x9B\\xC2\\x9F'"},
      {"quote and backslash inside the quoting", L"it's\\\x1b", L"it's\\\\e", L"$'it\\'s\\\\\\e'"},
      {"bytes that were not UTF-8", L"a\xDCFF\xDC80.avi", L"a\\xFF\\x80.avi", L"$'a\\xFF\\x80.avi'",
       L"a\\uDCFF\\uDC80.avi"},
      {"a lone surrogate that carries no byte", L"a\xD800" L"b", L"a\\uD800b", L"$'a\xFFFD" L"b'"},
      {"valid non-ASCII text is left alone", L"Привет, é, \xA0\xFF, \xFFFD.avi", L"Привет, é, \xA0\xFF, \xFFFD.avi",
       L"Привет, é, \xA0\xFF, \xFFFD.avi"},
      {"wide characters and emoji", L"映画_\U0001F3AC.avi", L"映画_\U0001F3AC.avi", L"映画_\U0001F3AC.avi"},
      {"wide characters beside an escape", L"映画\x1b.avi", L"映画\\e.avi", L"$'映画\\e.avi'"},
      {"a byte order mark", L"\xFEFF" L"clip.avi", L"\\uFEFFclip.avi", L"$'\\xEF\\xBB\\xBFclip.avi'"},
      {"a right-to-left override turning the name around", L"clip\x202Eiva.mp4", L"clip\\u202Eiva.mp4",
       L"$'clip\\xE2\\x80\\xAEiva.mp4'"},
      {"marks, embeddings and isolates of the writing direction", L"\x200E\x200F\x202A\x2066\x2069\x061C",
       L"\\u200E\\u200F\\u202A\\u2066\\u2069\\u061C",
       L"$'\\xE2\\x80\\x8E\\xE2\\x80\\x8F\\xE2\\x80\\xAA\\xE2\\x81\\xA6\\xE2\\x81\\xA9\\xD8\\x9C'"},
  };
  for (const t_EscapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring text = EscapeText(c.input);
    const std::wstring path = EscapePath(c.input);
    const std::wstring& expected_text = kUtf16 && !c.windows_text.empty() ? c.windows_text : c.text;
    EXPECT_EQ(Narrow(text), Narrow(expected_text));
    EXPECT_EQ(Narrow(path), Narrow(kUtf16 ? expected_text : c.path));
    EXPECT_FALSE(HoldsRawControl(text));
    EXPECT_FALSE(HoldsRawControl(path));
    // Escaped texts may be escaped again, alone or inside a message.
    EXPECT_EQ(EscapeText(text), text);
    // This holds because EscapeText leaves backslashes and quotes alone; if it doubled them, a
    // path already escaped would change inside a message.
    EXPECT_EQ(EscapeText(L"see " + path + L"."), L"see " + path + L".");
  }
}

#ifndef _WIN32
// 0x110000 is one past the last code point, so it needs the eight-digit form in a text and has no
// UTF-8 bytes for a path. A 16-bit wchar_t cannot hold it.
TEST(Escape, AValueBeyondUnicode) {
  const std::wstring beyond(1, static_cast<wchar_t>(0x110000));
  EXPECT_EQ(EscapeText(beyond), L"\\U00110000");
  EXPECT_EQ(EscapePath(beyond), L"$'\xFFFD'");
}
#endif

struct t_ColumnCase {
  const char* name;
  std::wstring shown;
  size_t columns;
};

TEST(Escape, ColumnsOfAnEscapedText) {
  const t_ColumnCase cases[] = {
      {"ASCII", L"clip.avi", 8},
      {"escapes count as written", L"a\\e\\xFF\\u0085", 13},
      {"wide characters take two", L"映画_日本", 9},
      {"an emoji takes two", L"\U0001F3AC!", 3},
      {"a combining mark takes none", L"e\x0301t\x0301", 2},
      {"Cyrillic takes one each", L"Привет", 6},
  };
  for (const t_ColumnCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TextColumns(c.shown), c.columns);
  }
}

struct t_CutCase {
  const char* name;
  std::wstring shown;
  size_t columns;
  std::wstring cut;
};

// A piece that does not fit whole is dropped together with all that follows, so the result may be
// narrower than asked. \xFF after "ab" ends at column 6: a limit of 6 keeps it, a limit of 5
// leaves only "ab". A combining mark takes no column and is still taken when the limit is already
// reached.
TEST(Escape, ACutNeverSplitsAnEscapeOrACharacter) {
  const t_CutCase cases[] = {
      {"room for all", L"ab\\xFFcd", 20, L"ab\\xFFcd"},
      {"not inside \\xNN", L"ab\\xFFcd", 5, L"ab"},
      {"just after \\xNN", L"ab\\xFFcd", 6, L"ab\\xFF"},
      {"not inside \\e", L"ab\\ecd", 3, L"ab"},
      {"not inside \\uNNNN", L"a\\u0085b", 6, L"a"},
      {"not inside \\\\", L"$'a\\\\b'", 4, L"$'a"},
      {"a literal backslash that starts no escape", L"a\\qb", 2, L"a\\"},
      {"not half a wide character", L"映画", 3, L"映"},
      {"not half an emoji", L"\U0001F3AC\U0001F3AC", 3, L"\U0001F3AC"},
      {"a combining mark stays with its letter", L"e\x0301x", 1, L"e\x0301"},
      {"nothing fits", L"\\xFF", 3, L""},
  };
  for (const t_CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Narrow(CutToColumns(c.shown, c.columns)), Narrow(c.cut));
  }
}

}  // namespace
