// SPDX-License-Identifier: GPL-2.0-or-later
// Names for what the probe found, for messages: the video's compression code
// and why a stream of sound cannot be taken.
#pragma once
#include <cstdint>
#include <string>

#include "intake/source_info.h"

// The compression code as its four characters ("FFVH") when they are all
// printable ASCII, else as a hexadecimal number ("0x00000003").
std::wstring CompressionName(uint32_t code);

// Why the WAV extractor leaves the source's sound out ("24-bit float PCM is
// not supported", "MP3 is not supported"), from the first audio stream's
// format; empty when a stream is taken, when there is no sound, or when its
// format was not read.
std::wstring AudioFormatProblem(const t_SourceInfo& info);
