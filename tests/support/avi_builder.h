// Tiny AVI files built byte by byte, for tests that need a source the probe
// accepts without a media program at hand.
#pragma once
#include <cstdint>
#include <string>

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

std::string MakeAvi(const t_AviShape& shape);

}  // namespace ke_test
