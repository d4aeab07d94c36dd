// SPDX-License-Identifier: GPL-2.0-or-later
// The box header every MP4 reader shares, on byte-built headers.
#include "media/mp4_box.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using mox::media::ReadMp4Box;
using mox::media::t_BoxHeaderFault;
using mox::media::t_Mp4Box;

// Checks the MP4 box header reader on bytes built by hand, in both its forms: from memory, and
// through a callback that reads at an offset. The table pairs each header with its fault and the
// count of header bytes read, since a faulty box can still be named once its type is known. The
// callback test also counts reads and makes one fail, and the last test checks the big-endian
// helpers byte by byte.
std::string Be32(uint32_t v) {
  std::string out;
  for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xFF);
  return out;
}

struct t_HeaderCase {
  const char* name;
  std::string bytes;
  t_BoxHeaderFault fault;
  uint64_t size;    // when read whole
  uint32_t header;  // 0: not even the type was read
};

TEST(Mp4Box, ReadsTheHeaderOrSaysWhatKeptItFromBeingRead) {
  // Size 1 means a 64-bit size follows the type: 20 is then 16 header bytes and 4 of payload. In
  // the last row the size is 2^32, which would turn into 0 if cut to 32 bits.
  const t_HeaderCase cases[] = {
      {"an empty box", Be32(8) + "free", t_BoxHeaderFault::None, 8, 8},
      {"a box and bytes after it", Be32(12) + "free" + "abcd" + "more", t_BoxHeaderFault::None, 12, 8},
      {"size 0 runs to the end", Be32(0) + "mdat" + std::string(12, 'x'), t_BoxHeaderFault::None, 20, 8},
      {"a 64-bit size", Be32(1) + "mdat" + Be32(0) + Be32(20) + "abcd", t_BoxHeaderFault::None, 20, 16},
      {"seven bytes", Be32(8) + "fre", t_BoxHeaderFault::NoRoom, 0, 0},
      {"a 64-bit size cut short", Be32(1) + "mdat" + Be32(0), t_BoxHeaderFault::CutShort, 0, 8},
      {"a size below 8", Be32(7) + "free", t_BoxHeaderFault::TooSmall, 0, 8},
      {"a 64-bit size below 16", Be32(1) + "mdat" + Be32(0) + Be32(15), t_BoxHeaderFault::TooSmall, 0, 16},
      {"a size past the end", Be32(9) + "free", t_BoxHeaderFault::PastEnd, 0, 8},
      {"a 64-bit size past 4 GiB", Be32(1) + "mdat" + Be32(1) + Be32(0), t_BoxHeaderFault::PastEnd, 0, 16},
  };
  for (const t_HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    t_Mp4Box box;
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
    ASSERT_EQ(ReadMp4Box(bytes, c.bytes.size(), box), c.fault);
    EXPECT_EQ(box.header, c.header);
    EXPECT_EQ(box.HasType(), c.header != 0);
    if (box.HasType()) {
      // The length is passed because the four characters need not end in a zero.
      EXPECT_EQ(std::string(box.type, 4), c.bytes.substr(4, 4));
    }
    if (c.fault == t_BoxHeaderFault::None) {
      EXPECT_EQ(box.size, c.size);
      EXPECT_EQ(box.PayloadSize(), c.size - c.header);
    }
  }
}

TEST(Mp4Box, ReadsThroughTheCallbackInsideItsBounds) {
  // The second box starts at 8 and takes 24 bytes, 16 of them header, so it ends with the file at
  // 32. With an end of 24 its header still fits but its payload does not.
  const std::string file = Be32(8) + "ftyp" + Be32(1) + "mdat" + Be32(0) + Be32(24) + std::string(8, 'x');
  int reads = 0;
  bool fail_second = false;
  const t_ReadAt read = [&](uint64_t offset, uint8_t* bytes, uint32_t count) {
    ++reads;
    if (fail_second && reads == 2) return false;
    EXPECT_LE(offset + count, file.size());
    std::copy(file.begin() + static_cast<ptrdiff_t>(offset), file.begin() + static_cast<ptrdiff_t>(offset + count),
              bytes);
    return true;
  };
  t_Mp4Box box;
  ASSERT_EQ(ReadMp4Box(read, 8, file.size(), box), t_BoxHeaderFault::None);
  EXPECT_TRUE(box.Is("mdat"));
  EXPECT_EQ(box.size, 24u);
  EXPECT_EQ(box.header, 16u);
  // The end bounds the box, not the file: a box past its parent's end.
  EXPECT_EQ(ReadMp4Box(read, 8, 24, box), t_BoxHeaderFault::PastEnd);
  // Nothing is read at or past the end.
  reads = 0;
  EXPECT_EQ(ReadMp4Box(read, file.size(), file.size(), box), t_BoxHeaderFault::NoRoom);
  // Here the offset exceeds the end, so an unsigned end minus offset would wrap to a huge room.
  EXPECT_EQ(ReadMp4Box(read, file.size() + 8, file.size(), box), t_BoxHeaderFault::NoRoom);
  EXPECT_EQ(reads, 0);
  // `reads` is still 0, so size and type arrive and only the read of the 64-bit size fails; the
  // type must be kept.
  fail_second = true;
  EXPECT_EQ(ReadMp4Box(read, 8, file.size(), box), t_BoxHeaderFault::ReadFailed);
  EXPECT_TRUE(box.Is("mdat"));
}

TEST(Mp4Box, BigEndianNumbersBothWays) {
  uint8_t bytes[8];
  // All eight bytes differ, so any swapped pair shows.
  mox::media::WriteBe64(bytes, 0x8102030405060708ull);
  EXPECT_EQ(bytes[0], 0x81);
  EXPECT_EQ(bytes[7], 0x08);
  EXPECT_EQ(mox::media::ReadBe64(bytes), 0x8102030405060708ull);
  EXPECT_EQ(mox::media::ReadBe32(bytes), 0x81020304u);
  mox::media::WriteBe32(bytes + 4, 0xFFFFFFFEu);
  EXPECT_EQ(mox::media::ReadBe32(bytes + 4), 0xFFFFFFFEu);
  EXPECT_EQ(bytes[4], 0xFF);
  EXPECT_EQ(bytes[7], 0xFE);
}

}  // namespace
