// SPDX-License-Identifier: GPL-2.0-or-later
// What the program knows about its own executable: where it lies, and the
// data it carries (the default configuration, the tools, the texts).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "sys/status.h"

namespace mox::sys {

// The folder of the program's own executable, with its trailing separator;
// empty when it cannot be found.
std::wstring ProgramFolder();

// Bytes carried inside the program. On Windows a resource of the named type
// "RT_RCDATA"; on POSIX the same bytes compiled into the program.
struct t_ResourceBytes {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// Fills `bytes` and returns Ok; the system error when the resource is missing
// or empty (`bytes` then stays as it was). On Windows a number that only
// names another one (the same file carried once) gives that one's bytes.
t_SystemError LoadResourceBytes(uint32_t id, t_ResourceBytes& bytes);

// This process's number, and the name of the machine it runs on (letters,
// digits, dots and hyphens only; others become "_"): together they tell a
// file this run is writing from one of another run, here or on another node.
uint32_t ProcessId();
std::wstring HostName();
// Whether a process with this number runs on this machine (one that cannot
// be asked about counts as running).
bool ProcessIsAlive(uint32_t id);

}  // namespace mox::sys
