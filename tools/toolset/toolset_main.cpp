// One program, installed under the names of the tools the pipeline runs; the
// name it was started by chooses the tool. The pipeline may start a tool with
// an empty first argument, so when argv[0] names no tool the name of the
// executable file itself decides (the tools are copies, not links).
// "ke_toolset TOOL ARGS..." runs a tool by name as well.
#include <climits>
#include <string>
#include <unistd.h>

#include "tools/toolset/child.h"
#include "tools/toolset/tools.h"

using namespace mox::toolset;

namespace {

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsTool(const std::string& name) {
  return name == "x264.exe" || name == "x264_10.exe" || name == "naac.exe" || name == "m4bx.exe" ||
         name == "makeAVIS.exe";
}

std::string ExecutableName() {
  char buffer[PATH_MAX];
  const ssize_t got = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return got > 0 ? BaseName(std::string(buffer, static_cast<size_t>(got))) : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  t_Args args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string name = argc > 0 ? BaseName(argv[0]) : std::string();
  if (!IsTool(name)) name = ExecutableName();
  if (!IsTool(name) && !args.empty() && IsTool(args[0])) {
    name = args[0];
    args.erase(args.begin());
  }
  SetToolName(name);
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
