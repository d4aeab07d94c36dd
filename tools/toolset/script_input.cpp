// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/toolset/script_input.h"

#include <climits>

namespace mox::toolset {

// Must succeed before NextFrame, which stamps the format chosen here on each frame. A negative
// av_format marks a pixel type without a match.
bool t_ScriptVideoInput::Open(const std::string& path, std::string& error) {
  if (!script_.Open(path, true, error)) return false;
  format_ = ScriptPixelFormat(script_.info().pixel_type);
  if (format_.av_format < 0) {
    error = "the script " + path + " gives pictures of a kind the encoder does not take (" +
            ScriptPixelTypeName(script_.info().pixel_type) + "); convert them in the script, for example with "
            "ConvertBits(16)";
    return false;
  }
  return true;
}

AVRational t_ScriptVideoInput::rate() const {
  const avs::t_VideoInfo& info = script_.info();
  AVRational rate{0, 1};
  // AVRational holds ints. A fraction that fits, such as 30000/1001, passes unreduced; a larger
  // one goes through av_reduce, which may have to approximate it.
  if (info.fps_numerator <= INT_MAX && info.fps_denominator <= INT_MAX) {
    rate = AVRational{static_cast<int>(info.fps_numerator), static_cast<int>(info.fps_denominator)};
  } else {
    av_reduce(&rate.num, &rate.den, info.fps_numerator, info.fps_denominator, INT_MAX);
  }
  return rate;
}

bool t_ScriptVideoInput::NextFrame(AVFrame* frame, std::string& error) {
  error.clear();
  if (next_ >= script_.info().num_frames) return false;
  t_ScriptPlanes planes;
  if (!script_.Frame(next_, planes, error)) return false;
  // Advanced only after success, so a call after a failure asks for the same frame again.
  ++next_;
  frame->format = format_.av_format;
  frame->width = script_.info().width;
  frame->height = script_.info().height;
  for (int i = 0; i < planes.count; ++i) {
    // The cast only satisfies AVFrame's type: the planes stay AviSynth's and must not be written
    // to. No buffer reference is set, so unreferencing the frame does not free them.
    frame->data[i] = const_cast<uint8_t*>(planes.data[i]);
    frame->linesize[i] = planes.pitch[i];
  }
  return true;
}

}  // namespace mox::toolset
