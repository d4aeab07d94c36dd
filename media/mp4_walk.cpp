// SPDX-License-Identifier: GPL-2.0-or-later
#include "media/mp4_walk.h"

#include <cstring>

namespace {

using mox::media::ReadMp4Box;
using mox::media::t_BoxHeaderFault;
using mox::media::t_Mp4Box;

// Finds the first box of `type` among the boxes between `start` and `end`;
// sets its payload's range.
bool FindBox(const t_ReadAt& read, uint64_t start, uint64_t end, const char* type, uint64_t& payload,
             uint64_t& payload_end) {
  t_Mp4Box box;
  // Any fault ends the search, including the NoRoom that comes when `pos` reaches `end`. A box
  // read without fault is at least 8 bytes long, so the loop always advances.
  for (uint64_t pos = start; ReadMp4Box(read, pos, end, box) == t_BoxHeaderFault::None; pos += box.size) {
    if (std::memcmp(box.type, type, 4) == 0) {
      payload = pos + box.header;
      payload_end = pos + box.size;
      return true;
    }
  }
  return false;
}

// Whether the track box between `start` and `end` holds video: its media
// handler is "vide".
bool IsVideoTrack(const t_ReadAt& read, uint64_t start, uint64_t end) {
  uint64_t media = 0, media_end = 0, handler = 0, handler_end = 0;
  if (!FindBox(read, start, end, "mdia", media, media_end)) return false;
  // The handler type follows 4 bytes of version and flags and 4 more bytes, hence 12 bytes read
  // and the compare at offset 8.
  if (!FindBox(read, media, media_end, "hdlr", handler, handler_end) || handler_end - handler < 12) return false;
  uint8_t bytes[12];
  return read(handler, bytes, 12) && std::memcmp(bytes + 8, "vide", 4) == 0;
}

}  // namespace

bool CountVideoSamples(const t_Mp4Layout& layout, const t_ReadAt& read, uint32_t& count) {
  // In a fragmented file the movie box's own table does not count the samples held in the
  // fragments, so no number is given.
  if (layout.fault != t_Mp4Fault::None || layout.fragmented || layout.moov_size < 8) return false;
  const uint64_t end = layout.moov_at + layout.moov_size;
  t_Mp4Box moov;
  // The layout keeps only the box's offset and size, so the header is read again to learn whether
  // the tracks start 8 or 16 bytes in.
  if (ReadMp4Box(read, layout.moov_at, end, moov) != t_BoxHeaderFault::None) return false;
  uint64_t pos = layout.moov_at + moov.header;
  uint64_t track = 0, track_end = 0;
  while (FindBox(read, pos, end, "trak", track, track_end)) {
    // Moved on before the track is judged, so that `continue` resumes at the next box.
    pos = track_end;
    if (!IsVideoTrack(read, track, track_end)) continue;
    uint64_t at = track, at_end = track_end;
    for (const char* type : {"mdia", "minf", "stbl"}) {
      // Each round narrows the range to the payload of the box just found. FindBox takes its start
      // and end by value, so the same variables can receive the result. A video track lacking one
      // of these boxes ends the count; later tracks are not tried.
      if (!FindBox(read, at, at_end, type, at, at_end)) return false;
    }
    uint64_t sizes = 0, sizes_end = 0;
    if (!FindBox(read, at, at_end, "stsz", sizes, sizes_end) && !FindBox(read, at, at_end, "stz2", sizes, sizes_end))
      return false;
    // Version and flags, then the fixed size (or field size), then the count.
    uint8_t bytes[12];
    if (sizes_end - sizes < 12 || !read(sizes, bytes, 12)) return false;
    count = mox::media::ReadBe32(bytes + 8);
    return true;
  }
  return false;
}

t_Mp4Layout WalkMp4Boxes(uint64_t file_size, const t_ReadAt& read) {
  t_Mp4Layout layout;
  auto fault = [&layout](t_Mp4Fault kind, uint64_t at) {
    layout.fault = kind;
    layout.fault_at = at;
    return layout;
  };
  // The loop below would not run for an empty file, and the result would be NoMovie.
  if (file_size == 0) return fault(t_Mp4Fault::NoFileType, 0);
  uint64_t pos = 0;
  bool have_moov = false;
  while (pos < file_size) {
    t_Mp4Box box;
    const t_BoxHeaderFault got = ReadMp4Box(read, pos, file_size, box);
    // The first box must be the file type box, whatever its size says.
    if (pos == 0 && (got == t_BoxHeaderFault::NoRoom || (box.HasType() && !box.Is("ftyp"))))
      return fault(t_Mp4Fault::NoFileType, 0);
    switch (got) {
      case t_BoxHeaderFault::None: break;
      case t_BoxHeaderFault::ReadFailed: return fault(t_Mp4Fault::ReadFailed, pos);
      case t_BoxHeaderFault::TooSmall: return fault(t_Mp4Fault::BadBoxSize, pos);
      case t_BoxHeaderFault::NoRoom:
      case t_BoxHeaderFault::CutShort:
      case t_BoxHeaderFault::PastEnd: return fault(t_Mp4Fault::PastEnd, pos);
    }
    const uint64_t size = box.size;
    if (box.Is("moov")) {
      if (have_moov) return fault(t_Mp4Fault::TwoMovies, pos);
      have_moov = true;
      layout.moov_at = pos;
      layout.moov_size = size;
    } else if (box.Is("moof")) {
      layout.fragmented = true;
    }
    // Cannot pass `file_size`, as ReadMp4Box has checked the size against the bytes left.
    pos += size;
  }
  if (!have_moov) return fault(t_Mp4Fault::NoMovie, 0);
  return layout;
}

const char* Mp4FaultText(t_Mp4Fault fault) {
  switch (fault) {
    case t_Mp4Fault::None: return "complete";
    case t_Mp4Fault::NoFileType: return "no file type box first";
    case t_Mp4Fault::NoMovie: return "no movie box";
    case t_Mp4Fault::TwoMovies: return "two movie boxes";
    case t_Mp4Fault::BadBoxSize: return "a box size smaller than its header";
    case t_Mp4Fault::PastEnd: return "a box runs past the end of the file";
    case t_Mp4Fault::ReadFailed: return "cannot be read";
  }
  return "unknown fault";
}

std::string DescribeMp4Fault(const t_Mp4Layout& layout) {
  std::string text = Mp4FaultText(layout.fault);
  // Offset 0 stands for no position, so a fault in the very first box is also described without
  // one.
  if (layout.fault_at != 0) text += " at byte " + std::to_string(layout.fault_at);
  return text;
}
