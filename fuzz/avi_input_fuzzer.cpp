// SPDX-License-Identifier: GPL-2.0-or-later
// Feeds arbitrary bytes to the tool set's reading of a clip, in memory: the
// demuxing by libavformat through an I/O context over the buffer, the video
// stream's decoder, and each decoded picture converted by swscale as the
// encoder converts it. Only the decoders of the formats the program takes
// (those the Windows build carries) may be opened, and pictures are kept
// small, so that the run stays on the tool set's own path through FFmpeg.
// It must never crash; failures are reasons, never empty.
#include <cstdlib>
#include <string>

#include "tools/toolset/av_input.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
}

namespace {

using namespace mox::toolset;

const t_DecoderLimits kLimits = {"rawvideo,v210,huffyuv,ffvhuff,utvideo,lagarith", 256 * 256};

// The picture in 8-bit YUV 4:2:0 at its own size, as the encoder's default
// layout takes it.
void Convert(const AVFrame* frame, t_Scaler& scaler) {
  if (frame->width <= 0 || frame->height <= 0 || frame->width * int64_t{frame->height} > kLimits.max_pixels)
    std::abort();  // the decoder went past its bounds
  scaler.reset(sws_getCachedContext(scaler.release(), frame->width, frame->height,
                                    static_cast<AVPixelFormat>(frame->format), frame->width, frame->height,
                                    AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!scaler) return;  // a layout swscale does not convert: the tool fails the same way
  uint8_t* planes[4] = {};
  int strides[4] = {};
  if (av_image_alloc(planes, strides, frame->width, frame->height, AV_PIX_FMT_YUV420P, 32) < 0) return;
  sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
  av_freep(&planes[0]);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  av_log_set_level(AV_LOG_QUIET);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  t_VideoInput input;
  std::string error;
  if (!input.OpenMemory(data, size, "clip.avi", kLimits, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  t_Frame frame = NewFrame();
  t_Scaler scaler;
  while (input.NextFrame(frame.get(), error)) {
    Convert(frame.get(), scaler);
    av_frame_unref(frame.get());
  }
  return 0;
}
