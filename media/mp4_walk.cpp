// SPDX-License-Identifier: GPL-2.0-or-later
#include "media/mp4_walk.h"

#include <cstring>

namespace {

// Big-endian: the bytes 00 00 01 20 give 0x120, or 288. `bytes` may be at most 8, or the leading
// ones are shifted out.
uint64_t Be(const uint8_t* p, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = (value << 8) | p[i];
  return value;
}

// Finds the first box of `type` among the boxes between `start` and `end`;
// sets its payload's range.
bool FindBox(const t_ReadAt& read, uint64_t start, uint64_t end, const char* type, uint64_t& payload,
             uint64_t& payload_end) {
  uint64_t pos = start;
  while (pos + 8 <= end) {
    uint8_t head[16];
    if (!read(pos, head, 8)) return false;
    uint64_t size = Be(head, 4);
    uint64_t header = 8;
    if (size == 1) {
      if (pos + 16 > end || !read(pos + 8, head + 8, 8)) return false;
      size = Be(head + 8, 8);
      header = 16;
    } else if (size == 0) {
      // Size 0 means up to the end of the range searched, which inside a box is the end of its
      // parent.
      size = end - pos;
    }
    // A size below the header could keep `pos` from advancing and loop forever. Comparing with
    // `end - pos` avoids the sum `pos + size`, which a 64-bit size could wrap.
    if (size < header || size > end - pos) return false;
    if (std::memcmp(head + 4, type, 4) == 0) {
      payload = pos + header;
      payload_end = pos + size;
      return true;
    }
    pos += size;
  }
  return false;
}

// Whether the track box between `start` and `end` holds video: its media
// handler is "vide".
bool IsVideoTrack(const t_ReadAt& read, uint64_t start, uint64_t end) {
  uint64_t media = 0, media_end = 0, handler = 0, handler_end = 0;
  if (!FindBox(read, start, end, "mdia", media, media_end)) return false;
  // The handler type sits at byte 8, after version and flags (4 bytes) and another 4-byte field,
  // hence the 12 bytes.
  if (!FindBox(read, media, media_end, "hdlr", handler, handler_end) || handler_end - handler < 12) return false;
  uint8_t bytes[12];
  return read(handler, bytes, 12) && std::memcmp(bytes + 8, "vide", 4) == 0;
}

}  // namespace

bool CountVideoSamples(const t_Mp4Layout& layout, const t_ReadAt& read, uint32_t& count) {
  // The samples of a fragmented file are described in its "moof" boxes too, so the movie box's
  // table alone would not give the total.
  if (layout.fault != t_Mp4Fault::None || layout.fragmented || layout.moov_size < 8) return false;
  // The movie box's own header: 8 bytes, or 16 with a 64-bit size.
  uint8_t head[8];
  if (!read(layout.moov_at, head, 8)) return false;
  uint64_t pos = layout.moov_at + (Be(head, 4) == 1 ? 16 : 8);
  const uint64_t end = layout.moov_at + layout.moov_size;
  uint64_t track = 0, track_end = 0;
  while (FindBox(read, pos, end, "trak", track, track_end)) {
    // Moved on before the track is judged, so that a skipped one is not found again.
    pos = track_end;
    if (!IsVideoTrack(read, track, track_end)) continue;
    uint64_t at = track, at_end = track_end;
    for (const char* type : {"mdia", "minf", "stbl"}) {
      // Each step narrows the range to the payload of the box just found. `at` and `at_end` can be
      // both input and output because FindBox takes its range by value.
      if (!FindBox(read, at, at_end, type, at, at_end)) return false;
    }
    uint64_t sizes = 0, sizes_end = 0;
    // Both kinds of box keep the count at byte 8, so one read below serves either.
    if (!FindBox(read, at, at_end, "stsz", sizes, sizes_end) && !FindBox(read, at, at_end, "stz2", sizes, sizes_end))
      return false;
    // Version and flags, then the fixed size (or field size), then the count.
    uint8_t bytes[12];
    if (sizes_end - sizes < 12 || !read(sizes, bytes, 12)) return false;
    count = static_cast<uint32_t>(Be(bytes + 8, 4));
    return true;
  }
  return false;
}

t_Mp4Layout WalkMp4Boxes(uint64_t file_size, const t_ReadAt& read) {
  t_Mp4Layout layout;
  // Ends the walk at the first fault; a movie box or fragment seen before it stays recorded in the
  // layout.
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
    // One to seven bytes left over cannot hold a header: at the start that means no file type box,
    // later a box cut short.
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
    // Together with the next check this makes `pos` advance by at least 8 and never pass
    // `file_size`, so the walk ends.
    if (size < header) return fault(t_Mp4Fault::BadBoxSize, pos);
    if (size > left) return fault(t_Mp4Fault::PastEnd, pos);
    if (std::memcmp(type, "moov", 4) == 0) {
      // The fault's offset is that of the second movie box; `moov_at` keeps the first.
      if (have_moov) return fault(t_Mp4Fault::TwoMovies, pos);
      have_moov = true;
      layout.moov_at = pos;
      layout.moov_size = size;
    } else if (std::memcmp(type, "moof", 4) == 0) {
      layout.fragmented = true;
    }
    // Payloads are jumped over unread: after a 32-byte "ftyp" at 0, the next header is read at 32.
    pos += size;
  }
  // Known only once every box has been passed, as the movie box may come last.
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
  // Offset 0 is left out: it stands for a fault with no box to point at, such as a missing movie
  // box, and also for one in the very first box.
  if (layout.fault_at != 0) text += " at byte " + std::to_string(layout.fault_at);
  return text;
}
