// SPDX-License-Identifier: GPL-2.0-or-later
// The tools of the tool set. Each takes the arguments after the program's
// own name (UTF-8) and returns the process exit code.
#pragma once
#include <string>
#include <vector>

namespace mox::toolset {

using t_Args = std::vector<std::string>;

// x264.exe and x264_10.exe (`ten_bit`: 10-bit output unless --output-depth
// says otherwise).
int RunX264Tool(const t_Args& args, bool ten_bit);
// naac.exe: AAC encoding.
int RunNaacTool(const t_Args& args);
// m4bx.exe: joining tracks and writing the tool tag.
int RunM4bxTool(const t_Args& args);
// makeAVIS.exe: always fails, there is no AviSynth here.
int RunMakeAvisTool(const t_Args& args);

// The whole program: picks the tool by `name` (the base name it was started
// under, or else that of the executable file, `file_name`), or by the first
// argument when neither names a tool.
int RunToolset(t_Args args, const std::string& name, const std::string& file_name);

}  // namespace mox::toolset
