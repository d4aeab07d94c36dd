// SPDX-License-Identifier: GPL-2.0-or-later
// Conversions between the program's wide texts and UTF-8.
// wchar_t is UTF-16 on Windows and UTF-32 on POSIX; both are handled.
#pragma once
#include <string>
#include <string_view>

namespace mox::sys {

// For texts. Ill-formed input (a lone surrogate, a bad byte) becomes U+FFFD.
std::string ToUtf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view text);

// For names the system hands out or takes (paths, command-line arguments on
// POSIX), which are bytes that need not be UTF-8. FromSystemName decodes
// UTF-8 and carries every byte that is not part of a well-formed sequence as
// the code point U+DC00 + byte (U+DC80..U+DCFF, which well-formed UTF-8 never
// yields); ToSystemName turns those code points back into their bytes. So
// ToSystemName(FromSystemName(bytes)) == bytes for every byte string. Other
// code points that UTF-8 cannot hold become U+FFFD.
std::string ToSystemName(std::wstring_view name);
std::wstring FromSystemName(std::string_view name);

// Comparisons blind to the case of the ASCII letters A to Z (every other byte
// must match as it is), for names and endings such as ".mp4" or "NUL".
bool EqualsNoCase(std::string_view a, std::string_view b);
bool EndsWithNoCase(std::string_view text, std::string_view tail);

}  // namespace mox::sys
