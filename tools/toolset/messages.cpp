#include "tools/toolset/messages.h"

#include <cstdio>

namespace mox::toolset {

namespace {
std::string g_tool_name = "toolset";
}

void SetToolName(const std::string& name) { g_tool_name = name; }
const std::string& ToolName() { return g_tool_name; }

void Complain(const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", g_tool_name.c_str(), text.c_str());
  std::fflush(stderr);
}

}  // namespace mox::toolset
