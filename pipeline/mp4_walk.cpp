/*
 * Checks that an MP4 file is whole by stepping over its top-level boxes, each box's size leading
 * to the next header. Bytes come through the caller's read function, and only headers are asked
 * for. The walk stops at the first fault and hands back its kind and offset; otherwise the layout
 * says where the movie box lies and whether fragments were seen. The text functions turn such a
 * layout into words for a message.
 */
#include "pipeline/mp4_walk.h"

#include <cstring>

namespace {

uint64_t Be(const uint8_t* p, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = (value << 8) | p[i];
  return value;
}

}  // namespace

t_Mp4Layout WalkMp4Boxes(uint64_t file_size, const t_ReadAt& read) {
  t_Mp4Layout layout;
  // Ends the walk with a copy of the layout, which keeps whatever was found before the fault.
  auto fault = [&layout](t_Mp4Fault kind, uint64_t at) {
    layout.fault = kind;
    layout.fault_at = at;
    return layout;
  };
  if (file_size == 0) return fault(t_Mp4Fault::NoFileType, 0);
  uint64_t pos = 0;
  bool have_moov = false;
  while (pos < file_size) {
    const uint64_t left = file_size - pos;
    // Too few bytes for a header: after boxes that fill 1000 bytes of a 1004-byte file, the last 4
    // give PastEnd at 1000.
    if (left < 8) return fault(pos == 0 ? t_Mp4Fault::NoFileType : t_Mp4Fault::PastEnd, pos);
    uint8_t head[16];
    if (!read(pos, head, 8)) return fault(t_Mp4Fault::ReadFailed, pos);
    const char* type = reinterpret_cast<const char*>(head + 4);
    if (pos == 0 && std::memcmp(type, "ftyp", 4) != 0) return fault(t_Mp4Fault::NoFileType, 0);
    uint64_t size = Be(head, 4);
    uint64_t header = 8;
    if (size == 1) {
      if (left < 16) return fault(t_Mp4Fault::PastEnd, pos);
      if (!read(pos + 8, head + 8, 8)) return fault(t_Mp4Fault::ReadFailed, pos);
      size = Be(head + 8, 8);
      header = 16;
    } else if (size == 0) {
      size = left;
    }
    // This also keeps the loop moving: a long size of 0 would otherwise leave the position where
    // it is for good.
    if (size < header) return fault(t_Mp4Fault::BadBoxSize, pos);
    // Compared with what is left, not by adding to the position, since a huge long size could
    // overflow the sum.
    if (size > left) return fault(t_Mp4Fault::PastEnd, pos);
    if (std::memcmp(type, "moov", 4) == 0) {
      if (have_moov) return fault(t_Mp4Fault::TwoMovies, pos);
      have_moov = true;
      layout.moov_at = pos;
      layout.moov_size = size;
    } else if (std::memcmp(type, "moof", 4) == 0) {
      // Fragments do not stand in for the movie box, which is still required below.
      layout.fragmented = true;
    }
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
  // Offset 0 is left out, so a fault at the very start, or one with no place of its own, is told
  // by its text alone.
  if (layout.fault_at != 0) text += " at byte " + std::to_string(layout.fault_at);
  return text;
}
