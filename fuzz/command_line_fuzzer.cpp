// SPDX-License-Identifier: GPL-2.0-or-later
// Command-line quoting and splitting. For any list of arguments, each quoted
// and joined into one command line, SplitCommandLine gives the same list
// back: with QuoteArgument (every platform's tool arguments, and POSIX
// paths) and with QuoteWindowsPath (Windows paths). For any text, splitting
// never crashes, and quoting what it gave and splitting again changes
// nothing.
//
// The inputs stay within what the functions promise: no argument holds a
// NUL (no command line of either platform can carry one), and the Windows
// path form is given no double quote (no Windows path holds one).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "process/command_line.h"

namespace {

using mox::process::QuoteArgument;
using mox::process::QuoteWindowsPath;
using mox::process::SplitCommandLine;
using Tokens = std::vector<std::wstring>;

// The characters the rules treat specially, weighted up; bytes 0x80 and
// above stand for code points beyond ASCII (also beyond 16 bits).
wchar_t Character(uint8_t byte) {
  static const wchar_t kSpecial[] = {L' ', L'\t', L'"', L'\\', L'"', L'\\', L'a', L'b',
                                     L'\n', L'\r', L'/', L':', L'\'', L'^', L'%', L'\x7F'};
  if (byte < 0x40) return kSpecial[byte % 16];
  if (byte < 0x80) return static_cast<wchar_t>(byte);
  return static_cast<wchar_t>(0xE0 + byte * 0x101);
}

// A command line for `arguments`, with the stages' empty program name.
std::wstring Join(const Tokens& arguments, std::wstring (*quote)(const std::wstring&)) {
  std::wstring line;
  for (const std::wstring& argument : arguments) line += L" " + quote(argument);
  return line;
}

void CheckRoundTrip(const Tokens& arguments, std::wstring (*quote)(const std::wstring&)) {
  Tokens expected = {L""};
  expected.insert(expected.end(), arguments.begin(), arguments.end());
  if (SplitCommandLine(Join(arguments, quote)) != expected) std::abort();
  // A program name in front changes nothing for the arguments.
  const Tokens named = SplitCommandLine(L"\"C:\\Program Files\\x.exe\"" + Join(arguments, quote));
  if (named.size() != expected.size() || !std::equal(named.begin() + 1, named.end(), expected.begin() + 1))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The bytes as raw text: splitting must cope with anything.
  std::wstring text(data, data + size);
  const Tokens split = SplitCommandLine(text);
  if (split.empty()) std::abort();
  const Tokens arguments_of_text(split.begin() + 1, split.end());
  CheckRoundTrip(arguments_of_text, &QuoteArgument);

  // The bytes as an argument list: a NUL byte ends an argument.
  Tokens arguments(1);
  Tokens paths(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      arguments.emplace_back();
      paths.emplace_back();
      continue;
    }
    const wchar_t c = Character(data[i]);
    arguments.back() += c;
    if (c != L'"') paths.back() += c;
  }
  CheckRoundTrip(arguments, &QuoteArgument);
  CheckRoundTrip(paths, &QuoteWindowsPath);
  return 0;
}
