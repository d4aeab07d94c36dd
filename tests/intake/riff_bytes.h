// RIFF pieces built byte by byte, for probe and extractor tests and fuzz seeds.
// Every function returns the bytes of one piece; pieces are joined with +.
#pragma once
#include <cstdint>
#include <string>

namespace ke_riff {

inline std::string U16(uint16_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
inline std::string U32(uint32_t v) { return U16(static_cast<uint16_t>(v)) + U16(static_cast<uint16_t>(v >> 16)); }
// A four-character code; "" gives four zero bytes.
inline std::string Code(const std::string& text) { return (text + std::string(4, '\0')).substr(0, 4); }

// A chunk: id, size, data and the pad byte after odd data.
inline std::string Chunk(const std::string& id, const std::string& data) {
  return Code(id) + U32(static_cast<uint32_t>(data.size())) + data + (data.size() % 2 ? std::string(1, '\0') : "");
}
// A list ("RIFF" or "LIST") of a type holding chunks.
inline std::string List(const std::string& id, const std::string& type, const std::string& content) {
  return Code(id) + U32(static_cast<uint32_t>(content.size() + 4)) + Code(type) + content;
}

// Main AVI header (56 bytes): picture size at 32 and 36; the total of frames
// at 16, 40 and 44 are left 0 unless given.
inline std::string Avih(uint32_t width, uint32_t height, uint32_t scale = 0, uint32_t rate = 0,
                        uint32_t total_frames = 0) {
  return Chunk("avih", std::string(16, '\0') + U32(total_frames) + std::string(12, '\0') + U32(width) +
                           U32(height) + U32(scale) + U32(rate) + std::string(8, '\0'));
}

// The OpenDML header list (its 'dmlh' chunk: 248 bytes, the total of frames
// first).
inline std::string Odml(uint32_t total_frames) {
  return List("LIST", "odml", Chunk("dmlh", U32(total_frames) + std::string(244, '\0')));
}

struct t_StreamHeader {
  std::string type = "vids";
  uint32_t scale = 1;
  uint32_t rate = 25;
  uint32_t length = 0;  // frames, or samples for audio
  uint16_t left = 0, top = 0, right = 0, bottom = 0;
  std::string id = "strh";
  size_t size = 56;  // a header of another size is padded or cut to it
};

inline std::string Strh(const t_StreamHeader& h) {
  std::string data = Code(h.type) + std::string(16, '\0') + U32(h.scale) + U32(h.rate) + U32(0) +
                     U32(h.length) + std::string(12, '\0') + U16(h.left) + U16(h.top) + U16(h.right) +
                     U16(h.bottom);
  data.resize(h.size, '\0');
  return Chunk(h.id, data);
}

// A video format (BITMAPINFOHEADER, 40 bytes) with a compression code.
inline std::string StrfVideo(const std::string& compression, uint32_t width, uint32_t height) {
  return Chunk("strf", U32(40) + U32(width) + U32(height) + U16(1) + U16(24) + Code(compression) +
                           std::string(20, '\0'));
}

// An audio format (WAVEFORMATEX without extra bytes: 18 bytes).
inline std::string StrfAudio(uint16_t tag, uint16_t channels, uint32_t sample_rate, uint16_t bits) {
  const uint16_t block = static_cast<uint16_t>(channels * bits / 8);
  return Chunk("strf", U16(tag) + U16(channels) + U32(sample_rate) + U32(sample_rate * block) + U16(block) +
                           U16(bits) + U16(0));
}

// The 16 format bytes that a WAV file made from StrfAudio carries.
inline std::string WavFormat(uint16_t tag, uint16_t channels, uint32_t sample_rate, uint16_t bits) {
  return StrfAudio(tag, channels, sample_rate, bits).substr(8, 16);
}

// The extensible audio format (40 bytes) with a sub-format tag.
inline std::string StrfExtensible(uint16_t sub_format, uint16_t channels, uint32_t sample_rate, uint16_t bits) {
  const uint16_t block = static_cast<uint16_t>(channels * bits / 8);
  return Chunk("strf", U16(0xFFFE) + U16(channels) + U32(sample_rate) + U32(sample_rate * block) + U16(block) +
                           U16(bits) + U16(22) + U16(bits) + U32(0) + U16(sub_format) +
                           std::string("\0\0\0\0\x10\0\x80\0\0\xAA\0\x38\x9B\x71", 14));
}

inline std::string ExtensibleStream(uint16_t sub_format, uint16_t channels, uint32_t sample_rate, uint16_t bits,
                                    uint32_t samples) {
  t_StreamHeader h;
  h.type = "auds";
  h.length = samples;
  return List("LIST", "strl", Strh(h) + StrfExtensible(sub_format, channels, sample_rate, bits));
}

inline std::string VideoStream(const std::string& compression, uint16_t width, uint16_t height) {
  t_StreamHeader h;
  h.right = width;
  h.bottom = height;
  return List("LIST", "strl", Strh(h) + StrfVideo(compression, width, height));
}

inline std::string AudioStream(uint16_t tag, uint16_t channels, uint32_t sample_rate, uint16_t bits,
                               uint32_t samples) {
  t_StreamHeader h;
  h.type = "auds";
  h.scale = channels * bits / 8;
  h.rate = sample_rate * h.scale;
  h.length = samples;
  return List("LIST", "strl", Strh(h) + StrfAudio(tag, channels, sample_rate, bits));
}

}  // namespace ke_riff
