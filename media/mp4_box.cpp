// SPDX-License-Identifier: GPL-2.0-or-later
#include "media/mp4_box.h"

namespace mox::media {

t_BoxHeaderFault ReadMp4Box(const t_ReadAt& read, uint64_t at, uint64_t end, t_Mp4Box& box) {
  box = t_Mp4Box();
  // The order matters: with `at` past `end` the unsigned subtraction would wrap to a huge number
  // and look like plenty of room.
  if (at > end || end - at < 8) return t_BoxHeaderFault::NoRoom;
  const uint64_t left = end - at;
  uint8_t head[16];
  if (!read(at, head, 8)) return t_BoxHeaderFault::ReadFailed;
  std::memcpy(box.type, head + 4, 4);
  // Set only after the first read has succeeded, since HasType() takes a nonzero header as proof
  // that `type` is valid.
  box.header = 8;
  box.size = ReadBe32(head);
  if (box.size == 1) {
    if (left < 16) return t_BoxHeaderFault::CutShort;
    if (!read(at + 8, head + 8, 8)) return t_BoxHeaderFault::ReadFailed;
    box.size = ReadBe64(head + 8);
    box.header = 16;
  } else if (box.size == 0) {
    box.size = left;
  }
  if (box.size < box.header) return t_BoxHeaderFault::TooSmall;
  // Compared with the bytes left, not as `at + size`, which a 64-bit size could wrap. On None,
  // header <= size <= left holds, so callers can add the size to `at` and stay within `end`.
  if (box.size > left) return t_BoxHeaderFault::PastEnd;
  return t_BoxHeaderFault::None;
}

t_BoxHeaderFault ReadMp4Box(const uint8_t* bytes, size_t size, t_Mp4Box& box) {
  const t_ReadAt read = [bytes, size](uint64_t offset, uint8_t* out, uint32_t count) {
    if (offset > size || size - offset < count) return false;
    std::memcpy(out, bytes + offset, count);
    return true;
  };
  return ReadMp4Box(read, 0, size, box);
}

}  // namespace mox::media
