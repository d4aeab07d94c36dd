// SPDX-License-Identifier: GPL-2.0-or-later
#include "media/riff.h"

#include <cstring>

namespace mox::media {
namespace {

// By a table: every chunk id of a walk passes through here.
struct t_Capitals {
  uint8_t of[256];
  constexpr t_Capitals() : of() {
    for (int i = 0; i < 256; ++i) of[i] = static_cast<uint8_t>(i >= 'a' && i <= 'z' ? i - 32 : i);
  }
};
constexpr t_Capitals kCapitals;

constexpr uint32_t kAviWithZero = FourCc("AVI ") & 0x00FFFFFFu;

}  // namespace

uint32_t ReadCode(const uint8_t* p) {
  return static_cast<uint32_t>(kCapitals.of[p[0]]) | static_cast<uint32_t>(kCapitals.of[p[1]]) << 8 |
         static_cast<uint32_t>(kCapitals.of[p[2]]) << 16 | static_cast<uint32_t>(kCapitals.of[p[3]]) << 24;
}

t_ChunkHeader ReadChunkHeader(const uint8_t* bytes) {
  t_ChunkHeader header;
  header.id = ReadCode(bytes);
  header.size = ReadLe32(bytes + 4);
  return header;
}

bool IsAviRiffType(uint32_t type) {
  return type == FourCc("AVI ") || type == FourCc("AVIX") || type == kAviWithZero;
}

bool ReadExtensibleSubFormat(const uint8_t* format, uint16_t& tag) {
  // The fourteen bytes after the tag, the same for every GUID of the family.
  static const uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  if (std::memcmp(format + 26, kGuidTail, sizeof kGuidTail) != 0) return false;
  tag = ReadLe16(format + 24);
  return true;
}

}  // namespace mox::media
