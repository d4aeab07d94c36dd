// SPDX-License-Identifier: GPL-2.0-or-later
// Clips in Ut Video's 10-bit formats, written byte by byte: no program at
// hand writes them. Each plane is one slice without prediction whose symbols
// are all coded in ten bits, which the format allows; the pictures are a
// pattern that differs from pixel to pixel and from frame to frame.
#pragma once
#include <cstdint>
#include <string>

namespace ke_test {

struct t_UtVideo10Clip {
  std::string avi;      // the AVI file
  std::string raw;      // its frames as ffmpeg decodes them, in `pix_fmt`
  const char* pix_fmt;  // ffmpeg's name of that layout; null for an unknown code
};

// `code`: "UQY0" (4:2:0), "UQY2" (4:2:2), "UQRG" (RGB) or "UQRA" (RGB and
// alpha). Width and height must be even.
t_UtVideo10Clip MakeUtVideo10Clip(const std::string& code, uint32_t width, uint32_t height, uint32_t frames);

}  // namespace ke_test
