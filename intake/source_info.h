// SPDX-License-Identifier: GPL-2.0-or-later
// What the probe found in an AVI file; all zero or false when not found.
#pragma once
#include <cstdint>

#include "sys/status.h"

struct t_SourceInfo {
  uint32_t rate_scale = 0;  // frames per second = rate / rate_scale
  uint32_t rate = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  bool video_supported = false;  // a video stream in an accepted lossless format
  bool has_audio = false;
  // The frames the headers promise: the video stream's length, else the
  // OpenDML header's total, else the main header's total.
  uint32_t frame_count = 0;
  // The first video stream's compression code as its four bytes make it
  // (little-endian; 0 for uncompressed RGB), whether accepted or not.
  uint32_t video_compression = 0;
  // The first audio stream's format tag (for the extensible format, the tag
  // of its sub-format) and bits per sample; 0 when none was read.
  uint16_t audio_format = 0;
  uint16_t audio_bits = 0;
  // Some audio stream is in a format the WAV extractor takes.
  bool audio_extractable = false;
  // The system's error when the file could not be opened or read (no
  // rights, no descriptors left, an I/O error); Ok otherwise.
  mox::sys::t_SystemError read_error;
};
