// SPDX-License-Identifier: GPL-2.0-or-later
// The table of data compiled into a POSIX program in place of Windows
// resources. The build generates its definition (see texts/CMakeLists.txt).
#pragma once
#include <cstddef>
#include <cstdint>

namespace mox::sys {

struct t_EmbeddedResource {
  uint32_t id;
  const uint8_t* data;
  size_t size;
};

extern const t_EmbeddedResource g_embedded_resources[];
extern const size_t g_embedded_resource_count;

}  // namespace mox::sys
