/*
 * Builds a small AVI clip in memory as one string, from the inside out: a chunk's size stands
 * before its data, so the data must be complete before it is wrapped. Put16 and Put32 append
 * little-endian numbers to a string in place, while Chunk, List and StreamHeader return whole
 * pieces to be joined. MakeAvi fills the headers and frames from the shape and wraps them last in
 * the RIFF list.
 */
#include "tests/support/avi_builder.h"

namespace ke_test {
namespace {

void Put32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
void Put16(std::string& out, uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

std::string Chunk(const std::string& id, const std::string& data) {
  std::string out = id;
  Put32(out, static_cast<uint32_t>(data.size()));
  out += data;
  // Keeps the next chunk at an even offset. The pad byte is not counted in the size: 5 bytes of
  // data give size 5 but 14 bytes in all.
  if (data.size() & 1) out += '\0';
  return out;
}

std::string List(const std::string& id, const std::string& type, const std::string& content) {
  return Chunk(id, type + content);
}

std::string StreamHeader(const std::string& type, const std::string& handler, uint32_t scale, uint32_t rate,
                         uint16_t right, uint16_t bottom) {
  std::string h = type + handler;
  Put32(h, 0);      // flags
  Put32(h, 0);      // priority, language
  Put32(h, 0);      // initial frames
  Put32(h, scale);  // offset 20
  Put32(h, rate);   // offset 24
  Put32(h, 0);      // start
  Put32(h, 0);      // length
  Put32(h, 0);      // buffer size
  Put32(h, 0);      // quality
  Put32(h, 0);      // sample size
  Put16(h, 0);      // frame rectangle, offset 48
  Put16(h, 0);
  Put16(h, right);
  Put16(h, bottom);
  return Chunk("strh", h);
}

}  // namespace

std::string MakeAvi(const t_AviShape& shape) {
  std::string avih;
  // Microseconds per frame: scale 1 and rate 25 give 40000. A rate of 0 divides by 1 instead. The
  // product is 32 bits wide, which holds a scale up to 4294.
  Put32(avih, 1000000 * shape.scale / (shape.rate ? shape.rate : 1));
  for (int i = 0; i < 7; ++i) Put32(avih, i == 5 ? (shape.audio ? 2 : 1) : 0);  // offset 24: streams
  Put32(avih, shape.width);   // offset 32
  Put32(avih, shape.height);  // offset 36
  Put32(avih, 0);             // scale and rate left to the stream header
  Put32(avih, 0);
  Put32(avih, 0);
  Put32(avih, 0);

  std::string bitmap;
  Put32(bitmap, 40);
  Put32(bitmap, shape.width);
  Put32(bitmap, shape.height);
  Put16(bitmap, 1);
  Put16(bitmap, 24);
  // Must be exactly four bytes, since nothing pads or cuts it here; another length would shift
  // every field after it.
  bitmap += shape.compression;  // offset 16
  Put32(bitmap, shape.width * shape.height * 3);
  for (int i = 0; i < 4; ++i) Put32(bitmap, 0);

  std::string strls = List("LIST", "strl",
                           StreamHeader("vids", shape.compression, shape.scale, shape.rate,
                                        static_cast<uint16_t>(shape.width), static_cast<uint16_t>(shape.height)) +
                               Chunk("strf", bitmap));
  if (shape.audio) {
    std::string wave;
    Put16(wave, 1);       // PCM
    Put16(wave, 2);       // channels
    Put32(wave, 48000);
    Put32(wave, 192000);
    Put16(wave, 4);
    Put16(wave, 16);
    strls += List("LIST", "strl", StreamHeader("auds", std::string(4, '\0'), 1, 48000, 0, 0) + Chunk("strf", wave));
  }

  std::string movi;
  const std::string frame(shape.width * shape.height * 3, '\x40');
  for (uint32_t i = 0; i < shape.frames; ++i) {
    movi += Chunk("00db", frame);
    // 7680 bytes of silence are 1920 stereo samples of 4 bytes, or 40 ms at 48000 Hz: one frame's
    // time at 25 frames a second. The amount stays the same at other rates.
    if (shape.audio) movi += Chunk("01wb", std::string(7680, '\0'));
  }
  return List("RIFF", "AVI ", List("LIST", "hdrl", Chunk("avih", avih) + strls) + List("LIST", "movi", movi));
}

}  // namespace ke_test
