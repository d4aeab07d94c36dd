// SPDX-License-Identifier: GPL-2.0-or-later
// Feeds arbitrary bytes to the probe, in memory (the walk a file on disk
// gets too, through another input). The probe must never crash, never raise,
// and report only what it can have found.
#include <cstdlib>

#include "intake/probe.h"

namespace {

void Check(const t_SourceInfo& info, size_t size) {
  // A file of 192 bytes or less is never walked.
  if (size <= 192 && (info.width | info.height | info.rate | info.rate_scale | info.frame_count |
                      info.video_compression | info.audio_format | info.audio_bits | info.video_supported |
                      info.has_audio | info.audio_extractable) != 0) {
    std::abort();
  }
  // Accepted video comes with every value the encoder needs.
  if (info.video_supported && (info.width == 0 || info.height == 0 || info.rate == 0 || info.rate_scale == 0))
    std::abort();
  // An audio format is read only after an audio stream header.
  if ((info.audio_extractable || info.audio_format != 0) && !info.has_audio) std::abort();
}

// "AVIS" in any letter case: the script wrapper's code.
bool IsWrapperCode(uint32_t code) { return (code & 0xDFDFDFDFu) == 0x53495641u; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const t_SourceInfo info = ProbeMemory(data, size, false);
  Check(info, size);
  // Accepting the script wrapper changes the walk only where the first video
  // stream carries its code.
  if (IsWrapperCode(info.video_compression)) {
    const t_SourceInfo wrapped = ProbeMemory(data, size, true);
    Check(wrapped, size);
  }
  return 0;
}
