// SPDX-License-Identifier: GPL-2.0-or-later
// Splitting command lines by the Windows C runtime's rules, and quoting
// arguments so that they come back exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process/child_process.h"
#include "process/command_line.h"

namespace {

using mox::process::QuoteArgument;
using mox::process::QuotePath;
using mox::process::SplitCommandLine;
using Tokens = std::vector<std::wstring>;

struct t_SplitCase {
  const wchar_t* line;
  Tokens tokens;
};

TEST(SplitCommandLine, FollowsTheWindowsRuntimeRules) {
  const t_SplitCase cases[] = {
      {L"", {L""}},
      {L" a b", {L"", L"a", L"b"}},                            // a leading blank: empty name
      {L"prog a", {L"prog", L"a"}},
      {L"\"C:\\Program Files\\x.exe\" a", {L"C:\\Program Files\\x.exe", L"a"}},
      {L"C:\\dir\\\"x y\" a", {L"C:\\dir\\\"x", L"y a"}},  // an unquoted name has no quoting
      {L" \t a \t b\t ", {L"", L"a", L"b"}},                   // runs of blanks and tabs
      {L" \"a b\" c", {L"", L"a b", L"c"}},
      {L" a\"b c\"d", {L"", L"ab cd"}},                        // quotes inside a word
      {L" \"\"", {L"", L""}},                                  // an empty argument
      {L" \"\" \"\"", {L"", L"", L""}},
      {L" a\\\\b\\c", {L"", L"a\\\\b\\c"}},                    // backslashes alone are literal
      {L" a\\\"b", {L"", L"a\"b"}},                            // 1 backslash + quote
      {L" a\\\\\"b c\"", {L"", L"a\\b c"}},                    // 2 backslashes + quote
      {L" a\\\\\\\"b", {L"", L"a\\\"b"}},                      // 3 backslashes + quote
      {L" \"C:\\dir\\\\\" x", {L"", L"C:\\dir\\", L"x"}},      // quoted trailing backslash
      {L" \"C:\\dir\\\" x", {L"", L"C:\\dir\" x"}},            // the Windows trap
      {L" \"a\"\"b\" c", {L"", L"a\"b", L"c"}},                // "" inside quotes
      {L" \"unterminated x", {L"", L"unterminated x"}},
      {L" --crf 18 --output \"v.mp4\"", {L"", L"--crf", L"18", L"--output", L"v.mp4"}},
  };
  for (const t_SplitCase& c : cases) {
    EXPECT_EQ(SplitCommandLine(c.line), c.tokens) << "command line: [" << c.line << "]";
  }
}

// Arguments that break naive quoting.
const std::wstring kTrickyArguments[] = {
    L"",
    L"plain",
    L"two words",
    L"tab\there",
    L"quote\"inside",
    L"\"",
    L"\"\"",
    L"trailing\\",
    L"trailing\\\\",
    L"C:\\folder with blanks\\",
    L"back\\\"slash",
    L"\\\\server\\share\\clip.avi",
    L"ends in a quote\"",
    L"\\\"\\\\\"",
    L"caf\u00e9 \u0436\u0443\u043a",
};

TEST(QuoteArgument, EveryArgumentSurvivesTheRoundTrip) {
  std::wstring line;
  Tokens expected{L""};
  for (const std::wstring& argument : kTrickyArguments) {
    line += L' ' + QuoteArgument(argument);
    expected.push_back(argument);
    EXPECT_EQ(SplitCommandLine(L" " + QuoteArgument(argument)), (Tokens{L"", argument}))
        << "argument: [" << argument << "] quoted as " << QuoteArgument(argument);
  }
  EXPECT_EQ(SplitCommandLine(line), expected);
}

TEST(QuotePath, GivesBackThePath) {
#ifdef _WIN32
  // A Windows path holds no double quote: the plain form.
  EXPECT_EQ(QuotePath(L"C:\\Clips\\a b.avi"), L"\"C:\\Clips\\a b.avi\"");
  const std::wstring paths[] = {L"C:\\Clips\\a b.avi", L"\\\\server\\share\\x.avs"};
#else
  EXPECT_EQ(QuotePath(L"/clips/a b.avi"), L"\"/clips/a b.avi\"");
  const std::wstring paths[] = {L"/clips/a b.avi", L"/clips/say \"hi\".avi",
                                L"/clips/back\\slash\\", L"/clips/odd\\\"mix\\\\\".avi"};
#endif
  for (const std::wstring& path : paths) {
    EXPECT_EQ(SplitCommandLine(L" " + QuotePath(path)), (Tokens{L"", path})) << path;
  }
}

TEST(QuoteWindowsPath, APathEndingInBackslashesStaysOneArgument) {
  using mox::process::QuoteWindowsPath;
  EXPECT_EQ(QuoteWindowsPath(L"C:\\Clips\\a b.avi"), L"\"C:\\Clips\\a b.avi\"");  // as it stands
  for (const std::wstring path : {L"C:\\", L"C:\\folder with blanks\\", L"\\\\server\\share\\\\", L"\\"}) {
    EXPECT_EQ(SplitCommandLine(L" " + QuoteWindowsPath(path) + L" next"), (Tokens{L"", path, L"next"})) << path;
  }
}

}  // namespace
