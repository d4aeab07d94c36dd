// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/utvideo10.h"

#include <utility>
#include <vector>

#include "tests/support/avi_builder.h"

namespace ke_test {
namespace {

using namespace ke_riff;

struct t_Layout {
  const char* code;
  const char* pix_fmt;
  int planes;
  bool rgb;
  int chroma_x_shift, chroma_y_shift;  // of the planes after the first (YUV only)
  uint16_t bits;                       // bits per pixel, for the bitmap header
};

const t_Layout kLayouts[] = {
    {"UQY0", "yuv420p10le", 3, false, 1, 1, 15},
    {"UQY2", "yuv422p10le", 3, false, 1, 0, 20},
    {"UQRG", "gbrp10le", 3, true, 0, 0, 30},
    {"UQRA", "gbrap10le", 4, true, 0, 0, 40},
};

// Ten-bit values MSB first into 32-bit words stored little-endian, the way
// the format packs its bit stream.
class t_Bits {
 public:
  void Put10(uint32_t value) {
    for (int bit = 9; bit >= 0; --bit) {
      word_ |= ((value >> bit) & 1u) << (31 - used_);
      if (++used_ == 32) Flush();
    }
  }
  std::string Finish() {
    if (used_ > 0) Flush();
    return bytes_;
  }

 private:
  void Flush() {
    bytes_ += U32(word_);
    word_ = 0;
    used_ = 0;
  }
  std::string bytes_;
  uint32_t word_ = 0;
  int used_ = 0;
};

std::string Plane16(const std::vector<uint16_t>& values) {
  std::string out;
  for (uint16_t v : values) out += U16(v);
  return out;
}

}  // namespace

t_UtVideo10Clip MakeUtVideo10Clip(const std::string& code, uint32_t width, uint32_t height, uint32_t frames) {
  t_UtVideo10Clip clip{};
  const t_Layout* layout = nullptr;
  for (const t_Layout& l : kLayouts) {
    if (code == l.code) layout = &l;
  }
  if (layout == nullptr) return clip;
  clip.pix_fmt = layout->pix_fmt;

  std::string movi;
  for (uint32_t frame = 0; frame < frames; ++frame) {
    // The pictures, plane by plane in the order of the coded planes: Y, U, V
    // or G, B, R, A.
    std::vector<std::vector<uint16_t>> planes(layout->planes);
    std::vector<std::pair<uint32_t, uint32_t>> sizes(layout->planes);
    for (int p = 0; p < layout->planes; ++p) {
      const uint32_t w = p == 0 || layout->rgb ? width : width >> layout->chroma_x_shift;
      const uint32_t h = p == 0 || layout->rgb ? height : height >> layout->chroma_y_shift;
      sizes[p] = {w, h};
      for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) planes[p].push_back((x * 13 + y * 7 + frame * 29 + p * 101) & 1023);
      }
    }
    // ffmpeg's layouts hold the planes in the coded order.
    for (const auto& plane : planes) clip.raw += Plane16(plane);

    // Frame information: no prediction, one slice.
    std::string data = U32(0);
    for (int p = 0; p < layout->planes; ++p) {
      t_Bits bits;
      for (size_t i = 0; i < planes[p].size(); ++i) {
        uint32_t value = planes[p][i];
        // Red and blue are coded as their difference from green.
        if (layout->rgb && (p == 1 || p == 2)) value = (value - planes[0][i] + 0x200) & 0x3FF;
        // With every code ten bits long, the highest symbol has the code 0.
        bits.Put10(1023 - value);
      }
      const std::string slice = bits.Finish();
      data += U32(static_cast<uint32_t>(slice.size())) + slice + std::string(1024, '\x0A');
    }
    movi += Chunk("00dc", data);
  }

  t_StreamHeader header;
  header.length = frames;
  header.right = static_cast<uint16_t>(width);
  header.bottom = static_cast<uint16_t>(height);
  const std::string format = U32(40) + U32(width) + U32(height) + U16(1) + U16(layout->bits) + Code(code) +
                             U32(width * height * layout->bits / 8) + std::string(16, '\0') +
                             // Encoder version and original format.
                             U32(0x01000000) + std::string(4, '\0');
  clip.avi = List("RIFF", "AVI ",
                  List("LIST", "hdrl",
                       Avih(width, height, 0, 0, frames) +
                           List("LIST", "strl", Strh(header) + Chunk("strf", format))) +
                      List("LIST", "movi", movi));
  return clip;
}

}  // namespace ke_test
