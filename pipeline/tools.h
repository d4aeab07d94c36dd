// SPDX-License-Identifier: GPL-2.0-or-later
// The tool table: the seven files every workspace gets, in this order, and
// where a build keeps them (resources 106 to 112 on Windows; files beside the
// program on POSIX).
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "sys/status.h"

inline constexpr size_t kToolCount = 7;
inline constexpr uint32_t kFirstToolResource = 106;

inline constexpr const wchar_t* kToolNames[kToolCount] = {
    L"x264.exe", L"x264_10.exe", L"wav_extractor.exe", L"naac.exe",
    L"m4bx.exe", L"js32.dll",    L"makeAVIS.exe",
};

// The bytes of tool `index`, valid for the rest of the process: Windows
// builds carry them as resources; POSIX builds read the files beside the
// program once and keep them, so tools with the same bytes (the tool set is
// one program under several names) share one buffer. Returns Ok, or the
// system error when the tool cannot be read.
mox::sys::t_SystemError LoadToolBytes(size_t index, const uint8_t*& data, size_t& size);

// Lets the copied tool run: the execute bits on POSIX; nothing on Windows.
// Returns Ok or the system error.
mox::sys::t_SystemError MarkRunnable(const std::wstring& path);

// How long a tool that has ended or was terminated may still hold its files:
// 200 ms on Windows, 0 on POSIX.
std::chrono::milliseconds WorkspaceReleaseWait();
