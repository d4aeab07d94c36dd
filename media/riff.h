// SPDX-License-Identifier: GPL-2.0-or-later
// The RIFF layout of AVI files as the source probe and the WAV extractor read
// it: chunk and list headers, the codes they carry, the limits a walk keeps,
// and the audio formats a stream may be taken in. The two walks differ in how
// they read (views of a file that may be cut short, or a stream read in
// order) and in what a damaged file means to them, so each keeps its own
// loop; what a header says, they learn here.
#pragma once
#include <cstdint>

namespace mox::media {

// A four-character code as the little-endian number its bytes make.
constexpr uint32_t FourCc(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

inline uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline void WriteLe32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// A code read blind to letter case: a to z become capitals, every other byte
// (zero included) stays. Compare it with FourCc of capitals.
uint32_t ReadCode(const uint8_t* p);

inline constexpr uint32_t kChunkHeaderSize = 8;  // id and size
inline constexpr uint32_t kListHeaderSize = 12;  // id, size and the list's type

struct t_ChunkHeader {
  uint32_t id = 0;    // read by ReadCode
  uint32_t size = 0;  // of the data, without the pad byte
  // The whole chunk: header, data, and the pad byte after odd data.
  uint64_t Span() const { return uint64_t{size} + (size & 1) + kChunkHeaderSize; }
  // "RIFF" and "LIST" hold a type and chunks of their own.
  bool IsList() const { return id == FourCc("RIFF") || id == FourCc("LIST"); }
};

// The header at `bytes` (kChunkHeaderSize of them).
t_ChunkHeader ReadChunkHeader(const uint8_t* bytes);

// Whether a "RIFF" list of `type` (read by ReadCode) is an AVI file or an
// OpenDML extension part of one: "AVI ", "AVIX", or "AVI" and a zero byte.
bool IsAviRiffType(uint32_t type);

// Lists nested deeper than this are not entered. Real files nest three levels
// (RIFF, hdrl or movi, strl or rec); a file of lists inside lists must not
// exhaust the stack.
inline constexpr int kMaxListDepth = 32;

// Audio format tags.
inline constexpr uint16_t kFormatPcm = 1;
inline constexpr uint16_t kFormatFloat = 3;
// The extensible format: the plain 16-byte format followed by valid bits,
// channel mask and a sub-format GUID (40 bytes in all) that names the real
// format.
inline constexpr uint16_t kFormatExtensible = 0xFFFE;
inline constexpr uint32_t kExtensibleFormatSize = 40;

// The tag the sub-format GUID of an extensible format names, when the GUID is
// one of the family whose first two bytes are a plain tag; false for another
// GUID. `format`: kExtensibleFormatSize bytes.
bool ReadExtensibleSubFormat(const uint8_t* format, uint16_t& tag);

// Whether a stream of format tag `tag` (for the extensible format, the tag of
// its sub-format) and `bits` bits per sample is one the WAV extractor takes:
// PCM of 8, 16, 24 or 32 bits (24 is what many capture cards record), float
// of 8, 16 or 32 bits.
constexpr bool TakesAudioFormat(uint16_t tag, uint16_t bits) {
  return (tag == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) ||
         (tag == kFormatFloat && (bits == 8 || bits == 16 || bits == 32));
}

}  // namespace mox::media
