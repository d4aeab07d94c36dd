// SPDX-License-Identifier: GPL-2.0-or-later
// AVI and WAV files built byte by byte: the one builder of RIFF bytes for the
// tests, the fuzz seeds and the Windows stand-in of the script wrapper (which
// includes it as it is: it needs nothing but the standard library).
//
// ke_riff: the pieces. Every function returns the bytes of one piece; pieces
// are joined with +. ke_test::MakeAvi: a whole small clip the probe accepts.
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

// Main AVI header (56 bytes); what is not given stays 0.
struct t_MainHeader {
  uint32_t micro_sec_per_frame = 0;  // at 0
  uint32_t total_frames = 0;         // at 16
  uint32_t streams = 0;              // at 24
  uint32_t width = 0, height = 0;    // at 32 and 36
  uint32_t scale = 0, rate = 0;      // at 40 and 44
};

inline std::string Avih(const t_MainHeader& h) {
  return Chunk("avih", U32(h.micro_sec_per_frame) + std::string(12, '\0') + U32(h.total_frames) + U32(0) +
                           U32(h.streams) + U32(0) + U32(h.width) + U32(h.height) + U32(h.scale) + U32(h.rate) +
                           std::string(8, '\0'));
}
inline std::string Avih(uint32_t width, uint32_t height, uint32_t scale = 0, uint32_t rate = 0,
                        uint32_t total_frames = 0) {
  t_MainHeader h;
  h.width = width;
  h.height = height;
  h.scale = scale;
  h.rate = rate;
  h.total_frames = total_frames;
  return Avih(h);
}

// The OpenDML header list (its 'dmlh' chunk: 248 bytes, the total of frames
// first).
inline std::string Odml(uint32_t total_frames) {
  return List("LIST", "odml", Chunk("dmlh", U32(total_frames) + std::string(244, '\0')));
}

struct t_StreamHeader {
  std::string type = "vids";
  std::string handler;  // "" gives four zero bytes
  uint32_t scale = 1;
  uint32_t rate = 25;
  uint32_t length = 0;  // frames, or samples for audio
  uint32_t quality = 0;
  uint16_t left = 0, top = 0, right = 0, bottom = 0;
  std::string id = "strh";
  size_t size = 56;  // a header of another size is padded or cut to it
};

inline std::string Strh(const t_StreamHeader& h) {
  std::string data = Code(h.type) + Code(h.handler) + std::string(12, '\0') + U32(h.scale) + U32(h.rate) +
                     U32(0) + U32(h.length) + U32(0) + U32(h.quality) + U32(0) + U16(h.left) + U16(h.top) +
                     U16(h.right) + U16(h.bottom);
  data.resize(h.size, '\0');
  return Chunk(h.id, data);
}

// A video format (BITMAPINFOHEADER, 40 bytes, 24 bits a pixel) with a
// compression code.
inline std::string StrfVideo(const std::string& compression, uint32_t width, uint32_t height,
                             uint32_t image_size = 0) {
  return Chunk("strf", U32(40) + U32(width) + U32(height) + U16(1) + U16(24) + Code(compression) +
                           U32(image_size) + std::string(16, '\0'));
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

// A WAV file: its format (16 bytes, as WavFormat makes) and its samples.
inline std::string Wav(const std::string& format, const std::string& samples) {
  return List("RIFF", "WAVE", Chunk("fmt ", format) + Chunk("data", samples));
}

}  // namespace ke_riff

namespace ke_test {

struct t_AviShape {
  uint32_t width = 64;
  uint32_t height = 48;
  uint32_t rate = 25;
  uint32_t scale = 1;
  std::string compression = std::string(4, '\0');  // uncompressed
  bool audio = false;                               // a 16-bit stereo PCM stream
  uint32_t frames = 2;
};

// A clip of that shape with frames of one grey (and silence): the main header
// leaves the rate to the stream headers.
inline std::string MakeAvi(const t_AviShape& shape) {
  using namespace ke_riff;
  t_MainHeader main;
  main.micro_sec_per_frame = 1000000 * shape.scale / (shape.rate ? shape.rate : 1);
  main.streams = shape.audio ? 2 : 1;
  main.width = shape.width;
  main.height = shape.height;

  t_StreamHeader video;
  video.handler = shape.compression;
  video.scale = shape.scale;
  video.rate = shape.rate;
  video.right = static_cast<uint16_t>(shape.width);
  video.bottom = static_cast<uint16_t>(shape.height);
  std::string strls = List("LIST", "strl",
                           Strh(video) + StrfVideo(shape.compression, shape.width, shape.height,
                                                   shape.width * shape.height * 3));
  if (shape.audio) {
    t_StreamHeader audio;
    audio.type = "auds";
    audio.scale = 1;
    audio.rate = 48000;
    strls += List("LIST", "strl", Strh(audio) + Chunk("strf", WavFormat(1, 2, 48000, 16)));
  }

  std::string movi;
  const std::string frame(shape.width * shape.height * 3, '\x40');
  for (uint32_t i = 0; i < shape.frames; ++i) {
    movi += Chunk("00db", frame);
    if (shape.audio) movi += Chunk("01wb", std::string(7680, '\0'));
  }
  return List("RIFF", "AVI ", List("LIST", "hdrl", Avih(main) + strls) + List("LIST", "movi", movi));
}

}  // namespace ke_test
