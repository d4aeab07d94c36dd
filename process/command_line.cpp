// SPDX-License-Identifier: GPL-2.0-or-later
#include "process/command_line.h"

#include "process/child_process.h"

namespace mox::process {
namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

}  // namespace

std::vector<std::wstring> SplitCommandLine(const std::wstring& command_line) {
  std::vector<std::wstring> tokens;
  const size_t size = command_line.size();
  size_t i = 0;

  // The program's name: up to the first blank, or quoted without escapes.
  std::wstring name;
  if (i < size && command_line[i] == L'"') {
    ++i;
    while (i < size && command_line[i] != L'"') name += command_line[i++];
    if (i < size) ++i;  // the closing quote
  } else {
    while (i < size && !IsBlank(command_line[i])) name += command_line[i++];
  }
  tokens.push_back(name);

  for (;;) {
    while (i < size && IsBlank(command_line[i])) ++i;
    if (i >= size) break;
    std::wstring argument;
    bool quoted = false;
    while (i < size) {
      size_t backslashes = 0;
      while (i < size && command_line[i] == L'\\') {
        ++backslashes;
        ++i;
      }
      if (i < size && command_line[i] == L'"') {
        argument.append(backslashes / 2, L'\\');
        if (backslashes % 2 == 1) {
          argument += L'"';  // an escaped quote
          ++i;
        } else if (quoted && i + 1 < size && command_line[i + 1] == L'"') {
          argument += L'"';  // "" inside quotes: one quote, still quoted
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
        continue;
      }
      argument.append(backslashes, L'\\');
      if (i >= size || (!quoted && IsBlank(command_line[i]))) break;
      argument += command_line[i++];
    }
    tokens.push_back(std::move(argument));
  }
  return tokens;
}

std::wstring QuoteArgument(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      // Each backslash before the quote doubles, and one more escapes it.
      quoted.append(backslashes * 2 + 1, L'\\');
    } else {
      quoted.append(backslashes, L'\\');
    }
    backslashes = 0;
    quoted += c;
  }
  // Backslashes before the closing quote double so that it still closes.
  quoted.append(backslashes * 2, L'\\');
  quoted += L'"';
  return quoted;
}

std::wstring QuoteWindowsPath(const std::wstring& path) {
  size_t backslashes = 0;
  while (backslashes < path.size() && path[path.size() - 1 - backslashes] == L'\\') ++backslashes;
  return L"\"" + path + std::wstring(backslashes, L'\\') + L"\"";
}

std::wstring QuotePath(const std::wstring& path) {
#ifdef _WIN32
  // A Windows path holds no double quote, and the stages quote file paths
  // only, so the plain form is what every tool expects.
  return QuoteWindowsPath(path);
#else
  return QuoteArgument(path);
#endif
}

}  // namespace mox::process
