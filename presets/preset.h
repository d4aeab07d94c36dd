// SPDX-License-Identifier: GPL-2.0-or-later
// One named set of encoding settings from the configuration.
#pragma once
#include <cstdint>
#include <string>

struct t_Preset {
  std::wstring name;           // check box text; never empty in the list
  std::wstring hint;           // check box tip
  std::wstring suffix;         // appended to the source's file name
  std::wstring audio_cmd;      // AAC encoder arguments; empty: no audio
  std::wstring video_cmd;      // H.264 encoder arguments; never empty in the list
  std::wstring resize_method;  // encoder's resize method when scaling
  uint32_t max_width = 0;      // box the picture is fitted into; 0: no limit
  uint32_t max_height = 0;
  uint32_t base_bitrate = 0;   // kbit/s; 0: the program passes no bitrate
  uint32_t max_bitrate = 0;    // kbit/s; 0: no cap
  uint8_t pass_count = 1;
  bool on = false;             // ticked: sources added get a task for it
  bool console = false;        // tools run in visible consoles, not captured
  bool use_10bit = false;      // the 10-bit encoder is used
};
