// SPDX-License-Identifier: GPL-2.0-or-later
// How the command-line program shows texts that come from outside (file
// names, preset names and hints, the encoder's lines, the system's messages)
// on a terminal: characters that a terminal would act on, and bytes that are
// not text, are printed as visible escapes, so that a name can neither set the
// terminal's title nor clear its screen, and a path can be copied back.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace cli {

// `text` with every character a terminal could act on written as a visible
// escape, everything else as it is:
//   C0 controls   \a \b \t \n \v \f \r \e by name, the others \xNN (\x00..\x1F)
//   DEL           \x7F
//   C1 controls   \u0080..\u009F
//   a byte that was not UTF-8 in a system name (U+DC80..U+DCFF on POSIX, see
//                 sys/text.h FromSystemName)   \x80..\xFF
//   another lone surrogate (Windows: any unpaired one)   \uD800..\uDFFF
//   a value beyond U+10FFFF   \UNNNNNNNN
// Hexadecimal digits are upper case. Backslashes and quotes stay as they are:
// the result holds only printable characters, so EscapeText(EscapeText(t))
// == EscapeText(t), and a message built from escaped parts (EscapePath's
// among them) can be escaped once more as a whole without change.
std::wstring EscapeText(std::wstring_view text);

// A path (or a file name) as it can be copied back. A path that EscapeText
// leaves unchanged is returned as it is. Otherwise, on POSIX, the name's bytes
// (ToSystemName) in bash's $'...' quoting: the escapes above for C0 and DEL,
// \xNN for every byte of a C1 character (\xC2\x85) and for each byte that was
// not UTF-8, \\ and \' for the backslash and the quote; pasted into bash it
// names the same file. On Windows, which has no such quoting and uses the
// backslash as its separator, the path as EscapeText shows it.
std::wstring EscapePath(std::wstring_view path);

// The columns an escaped text takes on a terminal: a wide (East Asian,
// emoji) character two, a combining mark none, each character of an escape one.
size_t TextColumns(std::wstring_view shown);

// The longest start of the escaped text `shown` that takes at most `columns`
// columns, never ending inside one of the escapes above nor between the
// halves of a surrogate pair.
std::wstring CutToColumns(std::wstring_view shown, size_t columns);

}  // namespace cli
