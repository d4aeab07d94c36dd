// Running x264 and ffmpeg as child processes of a tool of the Linux tool set.
// Programs are started by exec with an argument vector (never through a shell)
// and looked up on PATH; the child inherits the tool's standard streams, its
// process group and its environment, and dies with the tool.
#pragma once
#include <string>
#include <vector>

namespace mox::toolset {

// Exit code used when a program could not be started at all.
inline constexpr int kExitCannotStart = 127;
// Exit code for a command line the tool does not accept.
inline constexpr int kExitUsage = 2;
// Exit code for a failure of the tool's own work (files, formats).
inline constexpr int kExitFailure = 1;

// The name the tool was called by ("x264.exe"); prefixes every message.
void SetToolName(const std::string& name);
const std::string& ToolName();

// Prints "<tool>: <text>" and a line feed on standard error.
void Complain(const std::string& text);

// Runs argv[0] (looked up on PATH) with the arguments and waits for it.
// Returns its exit code, 128 + the signal number when a signal ended it, or
// kExitCannotStart (after a message naming the program and the reason) when
// it could not be started. `package` names the Debian package that provides
// the program, for that message.
int RunProgram(const std::vector<std::string>& argv, const std::string& package);

}  // namespace mox::toolset
