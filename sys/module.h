// What the program knows about its own executable: where it lies, and the
// data it carries (the default configuration, the tools, the texts).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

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

// Returns false and sets `system_error` when the resource is missing or empty.
bool LoadResourceBytes(uint32_t id, t_ResourceBytes& bytes, uint32_t& system_error);

}  // namespace mox::sys
