// SPDX-License-Identifier: GPL-2.0-or-later
// The source probe: tells whether an AVI file holds lossless video the encoder
// accepts, and reads its picture size, frame rate, frame count, compression
// code and the format of its audio. Only RIFF headers are read, through small
// views; never the media data.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "intake/source_info.h"

// The bytes the probe reads: a file or a buffer.
class t_ProbeInput {
 public:
  virtual ~t_ProbeInput() = default;
  virtual uint64_t Size() const = 0;
  // `count` (above 0) bytes at `offset`, valid until the next call; null when
  // the range does not lie within the input. May raise on a read failure.
  virtual const uint8_t* Bytes(uint64_t offset, uint32_t count) = 0;
};

// Never fails: a missing, short, foreign or damaged file ends the probe, and
// the fields found before stay set; a file that cannot be opened or read
// sets read_error. `accept_script_wrapper` also accepts the
// AVI file that the script wrapper makes of an AviSynth script.
t_SourceInfo ProbeSource(const std::wstring& path, bool accept_script_wrapper);
// The same over the bytes of a file held in memory.
t_SourceInfo ProbeMemory(const uint8_t* data, size_t size, bool accept_script_wrapper);
t_SourceInfo ProbeInput(t_ProbeInput& input, bool accept_script_wrapper);

// Lists nested deeper than mox::media::kMaxListDepth are not entered.
// The walk ends after this many chunks. The headers of a real file hold a few
// dozen (a hundred streams would make a few hundred); a crafted file of
// millions of empty chunks must not keep the probe busy for minutes.
inline constexpr int kMaxChunks = 10000;
