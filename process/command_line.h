// SPDX-License-Identifier: GPL-2.0-or-later
// Command lines as Windows programs see them. The stages build each tool's
// command line as one string; Windows hands it to the tool whole, and the
// POSIX runner splits it here into the argument vector that execve needs, by
// the rules of the Windows C runtime, so that a tool receives the same
// arguments on both platforms.
#pragma once
#include <string>
#include <vector>

namespace mox::process {

// Every token of `command_line`, the first (the program's own name) included.
// The first token ends at the first blank (space or tab), or, when it begins
// with a double quote, at the next double quote; it has no escapes. A command
// line that begins with a blank thus has an empty first token. The arguments
// after it follow the C runtime's rules:
// - blanks outside double quotes separate arguments;
// - double quotes group, and are removed;
// - 2n backslashes before a double quote give n backslashes, and the quote
//   groups; 2n+1 backslashes before it give n backslashes and a literal quote;
// - backslashes anywhere else are literal;
// - inside a quoted stretch, two double quotes give one literal quote and the
//   stretch goes on.
std::vector<std::wstring> SplitCommandLine(const std::wstring& command_line);

// `argument` wrapped in double quotes, with every double quote and every run
// of backslashes before a quote (or before the closing quote) escaped, so that
// SplitCommandLine, and the C runtime of a Windows program, give back exactly
// `argument`, whatever it holds (an empty argument becomes "").
std::wstring QuoteArgument(const std::wstring& argument);

// QuotePath's Windows form: the path in double quotes as it stands, only a
// run of backslashes at its end doubled so that the closing quote still
// closes ("C:\dir\" stays one argument). Given without a double quote (no
// Windows path holds one) SplitCommandLine gives the path back exactly.
// Available on every platform so that both forms can be checked anywhere.
std::wstring QuoteWindowsPath(const std::wstring& path);

}  // namespace mox::process
