// SPDX-License-Identifier: GPL-2.0-or-later
// The video of a clip as the encoder reads it: the file opened by
// libavformat, its best video stream chosen, that stream's decoder opened,
// and its frames decoded one after another. A clip may also be read from
// memory (the fuzz target does), through an I/O context over the buffer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "tools/toolset/av_handles.h"

namespace mox::toolset {

class t_VideoInput {
 public:
  t_VideoInput() = default;
  // The I/O context points into the object: it stays where it is made.
  t_VideoInput(const t_VideoInput&) = delete;
  t_VideoInput& operator=(const t_VideoInput&) = delete;

  // Every failure leaves a reason in `error` that names the clip.
  bool Open(const std::string& path, std::string& error);
  // `data` stays the caller's and must outlive the object; `name` stands for
  // the clip in messages.
  bool OpenMemory(const uint8_t* data, size_t size, const std::string& name, const t_DecoderLimits& limits,
                  std::string& error);

  // The video stream read, once open.
  const AVStream* stream() const { return stream_; }
  // The next picture into `frame`; false at the end (`error` empty) or when
  // the clip cannot be read or decoded.
  bool NextFrame(AVFrame* frame, std::string& error);

 private:
  struct t_Memory {
    const uint8_t* data = nullptr;
    int64_t size = 0;
    int64_t position = 0;
  };
  struct t_IoFree {
    void operator()(AVIOContext* io) const;
  };
  static int ReadMemory(void* opaque, uint8_t* buffer, int size);
  static int64_t SeekMemory(void* opaque, int64_t offset, int whence);

  bool OpenStream(const t_DecoderLimits& limits, std::string& error);
  // Hands the decoder the stream's next packet, or the end of the stream.
  bool Feed(std::string& error);

  std::string name_;
  t_Memory memory_;
  std::unique_ptr<AVIOContext, t_IoFree> io_;  // over memory_, for a clip in memory
  t_InputFile file_;                           // closed before io_ is freed
  const AVStream* stream_ = nullptr;
  t_Codec decoder_;
  t_Packet packet_;
  int64_t frames_ = 0;  // decoded so far
  bool ended_ = false;  // the end was handed to the decoder
};

}  // namespace mox::toolset
