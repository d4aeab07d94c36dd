// SPDX-License-Identifier: GPL-2.0-or-later
// An AviSynth script opened through the user's AviSynth (avs_library.h):
// its clip's facts, its frames one by one and its sound. Every failure is a
// sentence: AviSynth missing or too old, AviSynth's own text for a script
// error (with its line), a script that returns no clip, a frame or a stretch
// of sound the script fails to make.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/toolset/avs_api.h"
#include "tools/toolset/avs_library.h"

namespace mox::toolset {

// Whether `path` names an AviSynth script (".avs" in any letter case).
bool IsScriptName(const std::string& path);

// A frame's planes as the library hands them out, valid until the next frame
// is asked for. Packed RGB rows come bottom-up, as AviSynth keeps them.
struct t_ScriptPlanes {
  const uint8_t* data[4] = {};
  int pitch[4] = {};
  int count = 0;
};

class t_Script {
 public:
  t_Script() = default;
  ~t_Script();
  t_Script(const t_Script&) = delete;
  t_Script& operator=(const t_Script&) = delete;

  // Loads AviSynth, imports the script (relative paths inside it are
  // relative to its folder) and takes its clip. `need_video`: a clip without
  // video is refused ("has no video").
  bool Open(const std::string& path, bool need_video, std::string& error);
  const avs::t_VideoInfo& info() const { return info_; }
  // The planes of frame `n` (0 to num_frames - 1) in the order the pixel
  // type's picture format takes them (ScriptPixelFormat).
  bool Frame(int n, t_ScriptPlanes& planes, std::string& error);
  // `count` samples per channel from `start`, interleaved, into `buffer`
  // (count × channels × bytes per sample).
  bool Audio(void* buffer, int64_t start, int64_t count, std::string& error);
  // Bytes of one sample of one channel (1, 2, 3 or 4).
  int BytesPerSample() const;

 private:
  // Loads AviSynth and makes the script environment, refusing one too old.
  bool OpenEnvironment(const std::string& path, std::string& error);
  // Imports the script at `path` into the environment and takes its clip.
  bool Import(const std::string& path, std::string& error);
  void ReleaseFrame();
  avs::t_Api api_{};
  avs::t_Library library_;
  avs::t_Env* env_ = nullptr;
  avs::t_Clip* clip_ = nullptr;
  avs::t_Frame* frame_ = nullptr;
  avs::t_VideoInfo info_{};
  std::string name_;
};

// The pixel format, in FFmpeg's terms (an AVPixelFormat), of an AviSynth
// pixel type, and the planes to read for it; -1 for a type the encoder
// cannot take (32-bit float samples). An alpha plane is left out.
struct t_ScriptFormat {
  int av_format = -1;
  int planes[3] = {};
  int plane_count = 0;
  bool bottom_up = false;  // packed RGB
};
t_ScriptFormat ScriptPixelFormat(int pixel_type);
// The pixel type's name for messages ("YUV420PS", or the number in hex).
std::string ScriptPixelTypeName(int pixel_type);

}  // namespace mox::toolset
