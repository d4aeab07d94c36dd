// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/toolset/colour.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace mox::toolset {

namespace {

// H.264's codes (ISO/IEC 23001-8).
constexpr int kBt709 = 1;
// The result may be described with this code although no pixels can be converted into it;
// PlanColour then lets the size rule choose the pixels' matrix.
constexpr int kUndefined = 2;
constexpr int kSmpte170m = 6;

// swscale's coefficients for a matrix code; -1 for one it cannot convert.
int ScalerMatrix(int code) {
  // Codes 5 and 6 share one set of coefficients, so Prepare compares the results of this function,
  // not the codes. Codes 0, 8 and 10 have a name in MatrixName but no conversion.
  switch (code) {
    case 1: return SWS_CS_ITU709;
    case 4: return SWS_CS_FCC;
    case 5:
    case 6: return SWS_CS_ITU601;
    case 7: return SWS_CS_SMPTE240M;
    case 9: return SWS_CS_BT2020;
    default: return -1;
  }
}

// Palette formats count as RGB because their entries are RGB colours. A format FFmpeg does not
// know counts as not RGB.
bool IsRgbLike(AVPixelFormat format) {
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
  if (!desc) return false;
  return (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) != 0;
}

// FFmpeg's JPEG formats, and grey, which FFmpeg reads as full range.
bool IsFullRangeFormat(AVPixelFormat format) {
  // One or two components mean grey, with or without alpha.
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
  if (desc && desc->nb_components <= 2) return true;
  return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P ||
         format == AV_PIX_FMT_YUVJ440P || format == AV_PIX_FMT_YUVJ411P;
}

}  // namespace

// Either limit is enough: 1280x536 passes by its width and 1024x600 by its height, while 720x576
// passes by neither.
bool IsHdPicture(int width, int height) { return width >= 1280 || height > 576; }

// Covers more codes than ScalerMatrix converts, so that a refused matrix such as bt2020c can still
// be named.
const char* MatrixName(int code) {
  switch (code) {
    case 0: return "GBR";
    case 1: return "bt709";
    case 2: return "undef";
    case 4: return "fcc";
    case 5: return "bt470bg";
    case 6: return "smpte170m";
    case 7: return "smpte240m";
    case 8: return "YCgCo";
    case 9: return "bt2020nc";
    case 10: return "bt2020c";
    default: return "unknown";
  }
}

// An option of -1 leaves the choice to the size rule or to what the source tells. The plan is
// reset first, so a refusal leaves the defaults in it.
bool PlanColour(const t_SourcePicture& source, int width, int height, const t_ColourOptions& options,
                t_ColourPlan& plan, std::string& error) {
  plan = t_ColourPlan();
  // Goes by the result's size; the source's own size counts only for how a YUV source is read.
  const int rule = IsHdPicture(width, height) ? kBt709 : kSmpte170m;
  if (options.matrix >= 0 && options.matrix != kUndefined && ScalerMatrix(options.matrix) < 0) {
    error = std::string("--colormatrix ") + MatrixName(options.matrix) +
            ": the pictures cannot be converted into this matrix (bt709, bt470bg, smpte170m, smpte240m, fcc or "
            "bt2020nc can)";
    return false;
  }
  plan.matrix = options.matrix >= 0 ? options.matrix : rule;

  plan.source_rgb = IsRgbLike(source.format);
  if (!plan.source_rgb) {
    const int known = static_cast<int>(source.matrix);
    // A 1920x1080 source of unspecified matrix is read as 1. Encoded at 720x480 the rule gives 6,
    // so Prepare has to convert between matrices.
    plan.source_matrix = ScalerMatrix(known) >= 0 ? known
                         : IsHdPicture(source.width, source.height) ? kBt709
                                                                    : kSmpte170m;
    // The option wins in both directions: 0 forces limited range even when the decoder reports
    // full.
    plan.source_full_range = options.input_full_range >= 0 ? options.input_full_range == 1
                             : source.range == AVCOL_RANGE_JPEG || IsFullRangeFormat(source.format);
  }
  plan.full_range = options.full_range == 1;

  // Primaries and transfer are described, never converted: RGB sources are
  // sRGB (BT.709's); YUV sources are taken to be in the set their matrix
  // belongs to.
  const int pixels = ScalerMatrix(plan.matrix) >= 0 ? plan.matrix : rule;
  // An RGB source at 640x480 gets matrix 6 but primaries and transfer 1. A YUV source whose result
  // is in matrix 5 or 6 gets 6 for both, and the other matrices get 1.
  const int set = plan.source_rgb || (pixels != kSmpte170m && pixels != 5) ? kBt709 : kSmpte170m;
  plan.primaries = options.primaries >= 0 ? options.primaries : set;
  plan.transfer = options.transfer >= 0 ? options.transfer : set;
  return true;
}

namespace {

// A scaler whose ranges and matrices are set before it is initialised:
// swscale picks its shortcuts for a pair of formats at initialisation, and
// some of them know only limited range.
t_Scaler MakeScaler(int source_width, int source_height, AVPixelFormat source_format, int width, int height,
                    AVPixelFormat format, int flags, int source_matrix, bool source_full, int matrix, bool full) {
  t_Scaler scaler(sws_alloc_context());
  if (!scaler) return scaler;
  SwsContext* context = scaler.get();
  if (av_opt_set_int(context, "srcw", source_width, 0) < 0 || av_opt_set_int(context, "srch", source_height, 0) < 0 ||
      av_opt_set_int(context, "src_format", source_format, 0) < 0 || av_opt_set_int(context, "dstw", width, 0) < 0 ||
      av_opt_set_int(context, "dsth", height, 0) < 0 || av_opt_set_int(context, "dst_format", format, 0) < 0 ||
      av_opt_set_int(context, "sws_flags", flags, 0) < 0 ||
      av_opt_set_int(context, "src_range", source_full ? 1 : 0, 0) < 0 ||
      av_opt_set_int(context, "dst_range", full ? 1 : 0, 0) < 0 || sws_init_context(context, nullptr, nullptr) < 0)
    return t_Scaler();
  // The last three values leave the picture as it is: brightness 0, contrast and saturation 1.0 in
  // 16.16 fixed point.
  if (sws_setColorspaceDetails(context, sws_getCoefficients(ScalerMatrix(source_matrix)), source_full ? 1 : 0,
                               sws_getCoefficients(ScalerMatrix(matrix)), full ? 1 : 0, 0, 1 << 16, 1 << 16) < 0)
    return t_Scaler();
  return scaler;
}

}  // namespace

// Has to succeed before Convert is called. It sets up either one direct scaler or a pair with a
// frame between them.
bool t_ColourConverter::Prepare(const t_SourcePicture& source, int width, int height, AVPixelFormat format,
                                int scale_flags, const t_ColourPlan& plan, std::string& error) {
  // Compares the source's format and size alone, so one converter serves a single result size,
  // format and plan.
  if (scaler_ && source.format == source_.format && source.width == source_.width &&
      source.height == source_.height)
    return true;  // the same form as the picture before
  source_ = source;
  // An empty scaler_ makes the next call try again after a failure, and an empty between_ tells
  // Convert to take the direct path.
  scaler_.reset();
  between_.reset();
  // An undefined matrix falls back to the size rule, as in PlanColour, so pixels and plan agree.
  const int target = ScalerMatrix(plan.matrix) >= 0 ? plan.matrix : IsHdPicture(width, height) ? kBt709 : kSmpte170m;
  const char* name = av_get_pix_fmt_name(source.format);
  // Written ahead of the work so that each failure below can return with the reason already in
  // place.
  error = std::string("cannot convert pictures of the format ") + (name ? name : "unknown") + " from " +
          (plan.source_rgb ? "RGB" : MatrixName(plan.source_matrix)) + " to " + MatrixName(target);
  if (plan.source_rgb || ScalerMatrix(plan.source_matrix) == ScalerMatrix(target)) {
    // An RGB source has source_matrix 0, for which there are no coefficients, so the target's are
    // passed on both sides.
    scaler_ = MakeScaler(source.width, source.height, source.format, width, height, format, scale_flags,
                         plan.source_rgb ? target : plan.source_matrix, plan.source_full_range, target,
                         plan.full_range);
    return scaler_ != nullptr;
  }
  // From one YUV matrix to another: through 16-bit RGB at the result's size.
  between_.reset(av_frame_alloc());
  if (!between_) return false;
  between_->format = AV_PIX_FMT_GBRP16;
  between_->width = width;
  between_->height = height;
  if (av_frame_get_buffer(between_.get(), 0) < 0) return false;
  // The first step undoes the source's matrix and does the scaling, into full-range RGB; the
  // second applies the target's matrix at the same size. Sixteen bits keep the rounding between
  // the two small.
  first_ = MakeScaler(source.width, source.height, source.format, width, height, AV_PIX_FMT_GBRP16,
                      scale_flags | SWS_FULL_CHR_H_INT | SWS_ACCURATE_RND, plan.source_matrix,
                      plan.source_full_range, plan.source_matrix, true);
  scaler_ = MakeScaler(width, height, AV_PIX_FMT_GBRP16, width, height, format, scale_flags, target, true, target,
                       plan.full_range);
  // If only the first scaler failed, scaler_ must still be emptied, or the next call would take
  // the early return with half a pair.
  if (!first_ || !scaler_) {
    scaler_.reset();
    return false;
  }
  error.clear();
  return true;
}

// Strides may be negative for bottom-up sources. The source's height comes from the last Prepare,
// so the picture must have that form.
void t_ColourConverter::Convert(const uint8_t* const source[4], const int source_strides[4],
                                uint8_t* const planes[4], const int strides[4]) {
  if (between_) {
    sws_scale(first_.get(), source, source_strides, 0, source_.height, between_->data, between_->linesize);
    sws_scale(scaler_.get(), between_->data, between_->linesize, 0, between_->height, planes, strides);
    return;
  }
  sws_scale(scaler_.get(), source, source_strides, 0, source_.height, planes, strides);
}

}  // namespace mox::toolset
