// SPDX-License-Identifier: GPL-2.0-or-later
// A script's video for the encoder tool: AviSynth's frames handed out as
// FFmpeg frames that point at AviSynth's planes, so that they go through the
// same conversion as the frames of an AVI file.
#pragma once
#include <string>

#include "tools/toolset/avs_script.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace mox::toolset {

class t_ScriptVideoInput {
 public:
  // Opens the script and refuses it unless it has video of a kind the
  // encoder takes.
  bool Open(const std::string& path, std::string& error);
  int width() const { return script_.info().width; }
  int height() const { return script_.info().height; }
  AVRational rate() const;
  int frames() const { return script_.info().num_frames; }
  // The next frame, its data owned by AviSynth until the next call; false at
  // the end (`error` empty) or with the script's reason.
  bool NextFrame(AVFrame* frame, std::string& error);

 private:
  t_Script script_;
  t_ScriptFormat format_;
  int next_ = 0;
};

}  // namespace mox::toolset
