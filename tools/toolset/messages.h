// SPDX-License-Identifier: GPL-2.0-or-later
// Messages of the tool set: every line a tool prints about a failure starts
// with the name it was started under ("x264.exe: ...").
#pragma once
#include <string>

namespace mox::toolset {

// Exit code for a command line the tool does not accept.
inline constexpr int kExitUsage = 2;
// Exit code for a failure of the tool's work (files, formats, codecs).
inline constexpr int kExitFailure = 1;

// The name the tool was called by ("x264.exe"); prefixes every message.
void SetToolName(const std::string& name);
// Starts a tool's run: sets its name and keeps the libraries' own chatter
// quiet, since every failure is reported by the tool in one line that names
// what failed.
void BeginTool(const std::string& name);
const std::string& ToolName();

// Prints "<tool>: <text>" and a line feed on standard error.
void Complain(const std::string& text);

}  // namespace mox::toolset
