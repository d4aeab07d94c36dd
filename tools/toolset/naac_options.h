// SPDX-License-Identifier: GPL-2.0-or-later
// The command line of the AAC encoder (naac.exe): the options that presets
// use, parsed the same way by the Linux tool and the Windows stand-in.
// Portable: no system calls.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace mox::toolset {

enum class t_AacProfile { Auto, LC, HE, HEv2 };

struct t_NaacOptions {
  // Rate control: a quality from 0 to 1, or a bitrate in bits per second
  // (average with -br, constant with -cbr). With none given, quality 0.5.
  bool use_quality = true;
  double quality = 0.5;
  uint32_t bitrate = 0;
  bool constant_bitrate = false;
  t_AacProfile profile = t_AacProfile::Auto;
  bool two_pass = false;
  bool ignore_length = false;  // the WAV header's lengths are not trusted
  std::string input;           // -if
  std::string output;          // -of
};

// Parses the arguments after the program name. Options: -q Q, -br N, -cbr N,
// -lc, -he, -hev2, -2pass, -ignorelength, -if FILE, -of FILE; the last rate
// option wins. Anything else, a missing or malformed value, or a missing -if
// or -of is an error: returns false with a one-line reason.
bool ParseNaacOptions(const std::vector<std::string>& args, t_NaacOptions& options,
                      std::string& error);

// The AAC bitrate in bits per second that quality `quality` (0..1) gets for
// `channels` channels: a per-channel rate interpolated linearly between the
// points 0 → 8, 0.25 → 32, 0.5 → 80, 0.75 → 128 and 1 → 200 kbit/s, times
// the channel count (1 to 8; 0 counts as 2).
uint32_t QualityToBitrate(double quality, unsigned channels);

}  // namespace mox::toolset
