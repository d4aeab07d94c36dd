// SPDX-License-Identifier: GPL-2.0-or-later
#include "pipeline/tools.h"

#include "sys/module.h"

mox::sys::t_SystemError LoadToolBytes(size_t index, const uint8_t*& data, size_t& size) {
  mox::sys::t_ResourceBytes bytes;
  const mox::sys::t_SystemError error =
      mox::sys::LoadResourceBytes(kFirstToolResource + static_cast<uint32_t>(index), bytes);
  if (error.Failed()) return error;
  data = bytes.data;
  size = bytes.size;
  return mox::sys::kSuccess;
}

mox::sys::t_SystemError MarkRunnable(const std::wstring& /*path*/) { return mox::sys::kSuccess; }

// A process that has just ended keeps its files locked for a moment.
std::chrono::milliseconds WorkspaceReleaseWait() { return std::chrono::milliseconds(200); }
