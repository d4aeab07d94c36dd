// Conversions between the program's wide texts and UTF-8.
// wchar_t is UTF-16 on Windows and UTF-32 on POSIX; both are handled.
#pragma once
#include <string>
#include <string_view>

namespace mox::sys {

// Ill-formed input (a lone surrogate, a bad byte) becomes U+FFFD.
std::string ToUtf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view text);

}  // namespace mox::sys
