// SPDX-License-Identifier: GPL-2.0-or-later
// The header of an MP4 box, as every reader of the format decodes it: the
// top-level walk, the sample count, the engine's check of a finished result
// and the tool set's tag writer. Each reader keeps its own loop and its own
// words for a damaged box; what a header says, they learn here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

// Reads `count` bytes at `offset` into `bytes`; false when it cannot.
using t_ReadAt = std::function<bool(uint64_t offset, uint8_t* bytes, uint32_t count)>;

namespace mox::media {

// The format's numbers are big-endian.
inline uint32_t ReadBe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         static_cast<uint32_t>(p[3]);
}
inline uint64_t ReadBe64(const uint8_t* p) { return static_cast<uint64_t>(ReadBe32(p)) << 32 | ReadBe32(p + 4); }
inline void WriteBe32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}
inline void WriteBe64(uint8_t* p, uint64_t value) {
  WriteBe32(p, static_cast<uint32_t>(value >> 32));
  WriteBe32(p + 4, static_cast<uint32_t>(value));
}

// What kept a box header from being read whole and inside its bounds.
enum class t_BoxHeaderFault : uint8_t {
  None = 0,
  NoRoom,      // fewer than the 8 bytes of a header left before the end
  CutShort,    // a 64-bit size whose 8 bytes lie past the end
  ReadFailed,  // the callback could not read
  TooSmall,    // a size below the header's own
  PastEnd,     // the box runs past the end
};

struct t_Mp4Box {
  char type[4] = {};
  uint64_t size = 0;    // the whole box, header included
  uint32_t header = 0;  // 8, or 16 with a 64-bit size; 0 while not even the type was read

  // Whether the first 8 bytes (the 32-bit size and the type) were read.
  bool HasType() const { return header != 0; }
  bool Is(const char (&name)[5]) const { return std::memcmp(type, name, 4) == 0; }
  uint64_t PayloadSize() const { return size - header; }
};

// Reads the header of the box at `at` among boxes that end at `end`. A size
// of 0 runs to `end`, a size of 1 is followed by a 64-bit size. On a fault
// `box` keeps what was read (its type once HasType()).
t_BoxHeaderFault ReadMp4Box(const t_ReadAt& read, uint64_t at, uint64_t end, t_Mp4Box& box);
// The same for the box at the start of `size` bytes in memory (never
// ReadFailed).
t_BoxHeaderFault ReadMp4Box(const uint8_t* bytes, size_t size, t_Mp4Box& box);

}  // namespace mox::media
