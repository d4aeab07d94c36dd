// SPDX-License-Identifier: GPL-2.0-or-later
// The encoder's command line (x264.exe, x264_10.exe) turned into libx264's
// parameters. Portable: no system calls.
//
// Options of the encoder library itself ("--ref 4", "--no-cabac",
// "--deblock=1:0") go through libx264's own parser, in the order given, after
// the preset and tune and before the profile, as the encoder's program does.
// The program-level options are handled here: --preset, --tune, --profile,
// --output-depth, --output, --video-filter resize:..., --output-csp,
// --range, --input-range, --log-level, --quiet, --no-progress, --slow-firstpass, --demuxer (lavf or
// auto: this tool always reads through libavformat), --help. Anything else is
// an error naming the option.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include <cstdint>

#include "tools/toolset/colour.h"

extern "C" {
#include <x264.h>
}

namespace mox::toolset {

// The library parameters, released with x264_param_cleanup (the parser
// duplicates strings such as the stats file's name into them).
class t_X264Param {
 public:
  t_X264Param();
  ~t_X264Param();
  t_X264Param(const t_X264Param&) = delete;
  t_X264Param& operator=(const t_X264Param&) = delete;
  x264_param_t* get() { return &param_; }
  const x264_param_t* get() const { return &param_; }
  x264_param_t* operator->() { return &param_; }
  const x264_param_t* operator->() const { return &param_; }

 private:
  x264_param_t param_;
};

enum class t_X264Output { None, Mp4, Raw };

struct t_X264Job {
  t_X264Param param;
  std::string input;
  std::string output;             // as given ("NUL" included)
  t_X264Output output_kind = t_X264Output::None;
  bool fps_given = false;         // otherwise the input's frame rate counts
  // --video-filter resize: 0 keeps the input's size in that direction.
  int resize_width = 0;
  int resize_height = 0;
  int scale_flags = 0;            // swscale's method (SWS_BICUBIC unless named)
  int output_csp = X264_CSP_I420;  // without the high-depth flag
  // --colormatrix, --colorprim, --transfer, --range, --input-range: what the
  // result's description says, and so what its pixels are converted into.
  t_ColourOptions colour;
  bool progress = true;           // status lines on standard error
  // --frames: read no more than this many frames (0: all), and tell the
  // encoder the total, which a later pass must match with the first.
  int max_frames = 0;
  // The log level asked for; the encoder's errors are shown at every level.
  int log_level = X264_LOG_INFO;
  bool summary = true;            // "encoded N frames" at the end
  bool help = false;
};

// Fills `job` from the arguments after the program name; `ten_bit` is the
// depth of x264_10.exe (a later --output-depth still counts). Returns false
// with a one-line reason on a usage error.
bool ParseX264Options(const std::vector<std::string>& args, bool ten_bit, t_X264Job& job,
                      std::string& error);

// The usage text --help prints.
const char* X264Usage();

}  // namespace mox::toolset
