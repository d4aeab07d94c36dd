// SPDX-License-Identifier: GPL-2.0-or-later
// The colours of an encoded picture: which matrix, primaries, transfer and
// range its pixels are in, what its stream says about them, and the one
// conversion from a source picture (RGB or YUV, any depth FFmpeg decodes)
// into the encoder's picture that makes the two agree.
//
// The players' rule: a player that finds no colour description in a stream
// reads a picture at least 1280 pixels wide or more than 576 lines high as
// BT.709 and a smaller one as BT.601. Every result follows it whatever its
// description says, so that it shows the same in players that ignore the
// description, and carries the description as well:
// - RGB sources (computer and game captures: sRGB, whose primaries and
//   transfer are BT.709's) become limited-range YUV in the rule's matrix for
//   the result's size, described with BT.709 primaries and transfer.
// - YUV sources carry no description in an AVI file. Capture devices write
//   standard-definition video in BT.601 and high-definition video in BT.709,
//   the same rule, so a YUV source is read in the rule's matrix for its own
//   size (unless its decoder knows better) and limited range; when a resize
//   takes it across the line (HD to SD), its pixels are converted to the
//   rule's matrix for the result's size. Primaries and transfer follow the
//   matrix: BT.709's for BT.709, SMPTE 170M's for BT.601.
// - The encoder's options --colormatrix, --colorprim, --transfer, --range
//   (or --fullrange) describe the result and win over the rule: the pixels
//   are converted into the matrix and range they name. --input-range says
//   the range of a YUV source.
#pragma once
#include <cstdint>
#include <string>

#include "tools/toolset/av_handles.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace mox::toolset {

// True when players that ignore the description read a picture of this
// size as BT.709 (false: BT.601).
bool IsHdPicture(int width, int height);

// What the command line says of the result's colours: H.264's codes
// (ISO/IEC 23001-8, the same numbers as FFmpeg's AVColor* values); -1 where
// it says nothing.
struct t_ColourOptions {
  int matrix = -1;       // --colormatrix
  int primaries = -1;    // --colorprim
  int transfer = -1;     // --transfer
  int full_range = -1;   // --range, --fullrange: 0 limited (tv), 1 full (pc)
  int input_full_range = -1;  // --input-range, for YUV sources
};

// A source picture as it is handed to the conversion.
struct t_SourcePicture {
  AVPixelFormat format = AV_PIX_FMT_NONE;
  int width = 0;
  int height = 0;
  // What the decoder knows of it (FFmpeg's values; unspecified: nothing).
  AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
  AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
};

// The result's description and how the source is read.
struct t_ColourPlan {
  bool source_rgb = false;     // RGB or palette: no matrix to undo
  int source_matrix = 0;       // H.264 code of the matrix a YUV source is read in
  bool source_full_range = false;
  int matrix = 0;              // the result: its pixels and its description
  int primaries = 0;
  int transfer = 0;
  bool full_range = false;
};

// The plan for `source` encoded at `width` x `height`. False with a reason
// when the options ask for a matrix the conversion cannot make.
bool PlanColour(const t_SourcePicture& source, int width, int height, const t_ColourOptions& options,
                t_ColourPlan& plan, std::string& error);

// "bt709", "smpte170m", ... for messages and tests.
const char* MatrixName(int code);

// Converts source pictures into the encoder's planar YUV pictures, scaling
// them on the way, in the matrices and ranges of a plan.
class t_ColourConverter {
 public:
  // `scale_flags`: swscale's method (SWS_BICUBIC, SWS_SPLINE, ...). Called
  // for every picture: a picture of the same form as the one before costs
  // a comparison.
  bool Prepare(const t_SourcePicture& source, int width, int height, AVPixelFormat format, int scale_flags,
               const t_ColourPlan& plan, std::string& error);
  // Planes and strides as swscale takes them: a picture stored bottom-up
  // (AviSynth's RGB) is handed as its last line with a negative stride.
  void Convert(const uint8_t* const source[4], const int source_strides[4], uint8_t* const planes[4],
               const int strides[4]);

 private:
  t_SourcePicture source_;  // the form the scalers were made for
  t_Scaler scaler_;          // into the encoder's picture
  // From one YUV matrix to another: first into 16-bit RGB (between_), at the
  // result's size.
  t_Scaler first_;
  t_Frame between_;
};

}  // namespace mox::toolset
