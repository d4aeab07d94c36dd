// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/toolset/messages.h"

#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

namespace mox::toolset {

namespace {
// Shared by the whole process and read by Complain, so a message printed before SetToolName or
// BeginTool has run carries the prefix "toolset".
std::string g_tool_name = "toolset";
}

void SetToolName(const std::string& name) { g_tool_name = name; }
const std::string& ToolName() { return g_tool_name; }

void BeginTool(const std::string& name) {
  SetToolName(name);
  av_log_set_level(AV_LOG_ERROR);
}

void Complain(const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", g_tool_name.c_str(), text.c_str());
  std::fflush(stderr);
}

}  // namespace mox::toolset
