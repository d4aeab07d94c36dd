// SPDX-License-Identifier: GPL-2.0-or-later
#include "pipeline/tools.h"

#include "sys/module.h"

bool LoadToolBytes(size_t index, const uint8_t*& data, size_t& size, uint32_t& system_error) {
  mox::sys::t_ResourceBytes bytes;
  system_error = mox::sys::LoadResourceBytes(kFirstToolResource + static_cast<uint32_t>(index), bytes);
  if (system_error != 0) return false;
  data = bytes.data;
  size = bytes.size;
  return true;
}

uint32_t MarkRunnable(const std::wstring& /*path*/) { return 0; }

// A process that has just ended keeps its files locked for a moment.
std::chrono::milliseconds WorkspaceReleaseWait() { return std::chrono::milliseconds(200); }
