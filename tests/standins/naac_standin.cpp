// SPDX-License-Identifier: GPL-2.0-or-later
// Stand-in for naac.exe: the AAC encoder's options, parsed exactly as the
// Linux tool parses them (unknown options fail), and a placeholder MP4 file
// at -of. The WAV file at -if must exist.
#include "tests/standins/standin.h"
#include "tools/toolset/naac_options.h"

namespace mox::standin {
const wchar_t* const kToolName = L"naac";
}

using namespace mox::standin;

int wmain(int argc, wchar_t** argv) {
  const int fail = Start();
  const t_Args args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> utf8;
  for (const std::wstring& arg : args) utf8.push_back(ToUtf8(arg));
  mox::toolset::t_NaacOptions options;
  std::string error;
  if (!mox::toolset::ParseNaacOptions(utf8, options, error)) {
    Complain(std::wstring(error.begin(), error.end()));
    return 2;
  }
  if (fail >= 0) return fail;
  // The paths again, wide: the parser's copies are UTF-8.
  std::wstring input, output;
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == L"-if") input = args[i + 1];
    if (args[i] == L"-of") output = args[i + 1];
  }
  if (!FileExists(input)) {
    Complain(L"no WAV file at " + input);
    return 1;
  }
  return WriteWholeFile(output, Mp4Placeholder(Placeholder("AAC audio in MP4", args))) ? 0 : 1;
}
