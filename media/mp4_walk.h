// SPDX-License-Identifier: GPL-2.0-or-later
// The top-level box walk that tells a complete MP4 file from a broken one: a
// multiplexer that ran out of disk space may leave media data without the
// movie box that indexes it. The walk reads through a callback, so the engine
// (through mapped views) and the Linux tools (through plain reads) share it.
#pragma once
#include <cstdint>
#include <string>

#include "media/mp4_box.h"

enum class t_Mp4Fault : uint8_t {
  None = 0,
  NoFileType,     // the first box is not "ftyp" (or the file is empty)
  NoMovie,        // no "moov" box
  TwoMovies,      // more than one "moov" box
  BadBoxSize,     // a size below its own header
  PastEnd,        // a box (or its header) runs past the end of the file
  ReadFailed,     // the callback could not read
};

struct t_Mp4Layout {
  t_Mp4Fault fault = t_Mp4Fault::None;
  uint64_t fault_at = 0;  // offset of the box at fault
  uint64_t moov_at = 0;
  uint64_t moov_size = 0;
  bool fragmented = false;  // a "moof" box was seen
};

// Walks the top-level boxes of a file of `file_size` bytes: "ftyp" first,
// exactly one "moov", every box inside the file. A size of 0 runs to the end
// of the file, a size of 1 is followed by a 64-bit size.
t_Mp4Layout WalkMp4Boxes(uint64_t file_size, const t_ReadAt& read);

// A short English description of the fault ("no movie box").
const char* Mp4FaultText(t_Mp4Fault fault);
// The same with the offset of the box at fault, where there is one
// ("a box runs past the end of the file at byte 4096").
std::string DescribeMp4Fault(const t_Mp4Layout& layout);

// The number of samples (frames) of the first video track of a complete,
// unfragmented file whose movie box `layout` found: the sample count of its
// sample size box ("stsz" or "stz2"). False when there is no such track or
// its boxes cannot be read.
bool CountVideoSamples(const t_Mp4Layout& layout, const t_ReadAt& read, uint32_t& count);
