// SPDX-License-Identifier: GPL-2.0-or-later
// Stand-in for m4bx.exe: "-add FILE [-add FILE ...] DEST" writes a placeholder
// DEST naming the files joined (each must exist); "-itags tool=TEXT FILE"
// rewrites the existing FILE with a box holding "tool: TEXT" added.
#include "tests/standins/standin.h"

namespace mox::standin {
const wchar_t* const kToolName = L"m4bx";
}

using namespace mox::standin;

int wmain(int argc, wchar_t** argv) {
  const int fail = Start();
  const t_Args args(argv + (argc > 0 ? 1 : 0), argv + argc);
  t_Args inputs, files;
  std::wstring tags;
  bool have_tags = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if ((args[i] == L"-add" || args[i] == L"-itags") && i + 1 < args.size()) {
      if (args[i] == L"-add") inputs.push_back(args[++i]);
      else { tags = args[++i]; have_tags = true; }
    } else if (!args[i].empty() && args[i][0] == L'-' && i + 1 < args.size()) {
      Complain(L"unknown option \"" + args[i] + L"\"");
      return 2;
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.size() != 1 || have_tags == !inputs.empty()) {
    Complain(L"usage: -add FILE [-add FILE ...] DESTINATION, or -itags tool=TEXT FILE");
    return 2;
  }
  if (fail >= 0) return fail;
  if (have_tags) {
    if (tags.compare(0, 5, L"tool=") != 0) {
      Complain(L"-itags: only the tool tag is supported (tool=TEXT)");
      return 2;
    }
    std::string bytes;
    if (!ReadWholeFile(files[0], bytes)) {
      Complain(L"cannot open " + files[0]);
      return 1;
    }
    // A box of its own keeps the file a complete MP4 file.
    bytes += Mp4Box("free", "tool: " + ToUtf8(tags.substr(5)) + "\n");
    return WriteWholeFile(files[0], bytes) ? 0 : 1;
  }
  std::string joined = Placeholder("MP4 file joined from the added files", args);
  for (const std::wstring& input : inputs) {
    std::string bytes;
    if (!ReadWholeFile(input, bytes)) {
      Complain(L"no file to add at " + input);
      return 1;
    }
    joined += "added: " + ToUtf8(input) + " (" + std::to_string(bytes.size()) + " bytes)\n";
  }
  return WriteWholeFile(files[0], Mp4Placeholder(joined)) ? 0 : 1;
}
