// What the probe found in an AVI file; all zero or false when not found.
#pragma once
#include <cstdint>

struct t_SourceInfo {
  uint32_t rate_scale = 0;  // frames per second = rate / rate_scale
  uint32_t rate = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  bool video_supported = false;  // a video stream in an accepted lossless format
  bool has_audio = false;
};
