// SPDX-License-Identifier: GPL-2.0-or-later
// The few system services the runner's test tool needs.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ke_test_tool {

// The tool's work, given its arguments (without the program's name).
int ToolMain(const std::vector<std::wstring>& arguments);

uint32_t OwnProcessId();
std::FILE* OpenFile(const std::wstring& path, const wchar_t* mode);
// Starts this very program with `arguments` as a child of its own, in the
// tool's own process group (POSIX), as the Linux adapters start their
// encoders. With `dies_with_parent` it dies with this process where the system
// lets a child ask for that (POSIX); without, it is left to the runner.
// Returns false on failure.
bool StartOwnChild(const std::vector<std::wstring>& arguments, bool dies_with_parent);

}  // namespace ke_test_tool
