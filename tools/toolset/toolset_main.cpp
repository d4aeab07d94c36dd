// SPDX-License-Identifier: GPL-2.0-or-later
// One program, installed under the names of the tools the pipeline runs; the
// name it was started by chooses the tool. The pipeline may start a tool with
// an empty first argument, so when that names no tool the name of the
// executable file itself decides (the tools are copies, not links).
// "ke_toolset TOOL ARGS..." runs a tool by name as well.
#include "tools/toolset/messages.h"
#include "tools/toolset/tools.h"

namespace mox::toolset {

namespace {

bool IsTool(const std::string& name) {
  return name == "x264.exe" || name == "x264_10.exe" || name == "naac.exe" || name == "m4bx.exe" ||
         name == "makeAVIS.exe";
}

}  // namespace

int RunToolset(t_Args args, const std::string& name_given, const std::string& file_name) {
  std::string name = IsTool(name_given) ? name_given : file_name;
  if (!IsTool(name) && !args.empty() && IsTool(args[0])) {
    name = args[0];
    args.erase(args.begin());
  }
  BeginTool(name);
  if (name == "x264.exe") return RunX264Tool(args, false);
  if (name == "x264_10.exe") return RunX264Tool(args, true);
  if (name == "naac.exe") return RunNaacTool(args);
  if (name == "m4bx.exe") return RunM4bxTool(args);
  if (name == "makeAVIS.exe") return RunMakeAvisTool(args);
  SetToolName("ke_toolset");
  Complain("run as x264.exe, x264_10.exe, naac.exe, m4bx.exe or makeAVIS.exe, or give one of "
           "those names as the first argument");
  return kExitUsage;
}

}  // namespace mox::toolset
