// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/toolset/av_input.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/mem.h>
}

namespace mox::toolset {

// Turns a clip, from a file or from a caller's buffer, into decoded pictures. Both ways of opening
// end in OpenStream, which picks the video stream, opens its decoder and allocates the one packet
// that later reads reuse. NextFrame then drains the decoder and calls Feed only when the decoder
// asks for more, so one packet may yield several pictures or none. For a buffer, libavformat reads
// through ReadMemory and SeekMemory, which share the position kept in memory_.
void t_VideoInput::t_IoFree::operator()(AVIOContext* io) const {
  // Freed through the context because libavformat may have replaced the buffer OpenMemory
  // allocated; avio_context_free leaves it alone.
  av_freep(&io->buffer);
  avio_context_free(&io);
}

int t_VideoInput::ReadMemory(void* opaque, uint8_t* buffer, int size) {
  t_Memory& memory = *static_cast<t_Memory*>(opaque);
  if (size <= 0 || memory.position >= memory.size) return AVERROR_EOF;
  // The minimum is taken in 64 bits and never exceeds size, so the cast to int holds: with 10
  // bytes left and size 4096, count is 10.
  const int count = static_cast<int>(std::min<int64_t>(size, memory.size - memory.position));
  std::memcpy(buffer, memory.data + memory.position, static_cast<size_t>(count));
  memory.position += count;
  return count;
}

int64_t t_VideoInput::SeekMemory(void* opaque, int64_t offset, int whence) {
  t_Memory& memory = *static_cast<t_Memory*>(opaque);
  int64_t base = 0;
  // AVSEEK_FORCE can be combined with the other values, so it is masked off first. AVSEEK_SIZE
  // only asks for the length and leaves the position alone.
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return memory.size;
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = memory.position; break;
    case SEEK_END: base = memory.size; break;
    default: return AVERROR(EINVAL);
  }
  // Past the end is allowed (reads there find the end); before the start is not.
  if (offset < -base || offset > INT64_MAX - base) return AVERROR(EINVAL);
  memory.position = base + offset;
  return memory.position;
}

bool t_VideoInput::Open(const std::string& path, std::string& error) {
  name_ = path;
  if (!file_.Open(path, nullptr, nullptr, error)) return false;
  // A lossless clip's frames are large and slow to decode beside the
  // encoder: they are decoded on threads of their own.
  t_DecoderLimits decoding;
  decoding.threads = kMostDecodeThreads;
  return OpenStream(decoding, error);
}

bool t_VideoInput::OpenMemory(const uint8_t* data, size_t size, const std::string& name,
                              const t_DecoderLimits& limits, std::string& error) {
  name_ = name;
  memory_ = t_Memory{data, static_cast<int64_t>(size), 0};
  constexpr int kBufferSize = 4096;
  uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
  if (buffer) io_.reset(avio_alloc_context(buffer, kBufferSize, 0, &memory_, &ReadMemory, nullptr, &SeekMemory));
  if (!io_) {
    // Without a context nothing owns the buffer yet, so it is freed by hand; av_free accepts null.
    av_free(buffer);
    error = "out of memory";
    return false;
  }
  if (!file_.OpenIo(io_.get(), name, limits, error)) return false;
  return OpenStream(limits, error);
}

bool t_VideoInput::OpenStream(const t_DecoderLimits& limits, std::string& error) {
  const int index = av_find_best_stream(file_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) {
    error = name_ + " holds no video stream";
    return false;
  }
  stream_ = file_.get()->streams[index];
  if (!OpenDecoder(stream_, decoder_, error, limits)) return false;
  const AVCodecParameters* par = stream_->codecpar;
  if (par->width <= 0 || par->height <= 0) {
    error = name_ + ": the video has no picture size";
    return false;
  }
  packet_ = NewPacket();
  if (!packet_) {
    error = "out of memory";
    return false;
  }
  return true;
}

bool t_VideoInput::Feed(std::string& error) {
  bool end = false;
  for (;;) {
    if (!file_.Read(packet_.get(), error)) {
      // Read returns false both at the end and on an error, and only the text tells them apart,
      // which is why NextFrame clears it first.
      if (!error.empty()) return false;
      end = true;
      break;
    }
    if (packet_->stream_index == stream_->index) break;
    av_packet_unref(packet_.get());
  }
  // A null packet starts the flush: the decoder then gives out the pictures it still holds before
  // it reports AVERROR_EOF.
  const int code = avcodec_send_packet(decoder_.get(), end ? nullptr : packet_.get());
  av_packet_unref(packet_.get());
  ended_ = end;
  if (code < 0 && code != AVERROR_EOF) {
    error = "cannot decode frame " + std::to_string(frames_ + 1) + " of " + name_ + ": " + AvErrorText(code);
    return false;
  }
  return true;
}

bool t_VideoInput::NextFrame(AVFrame* frame, std::string& error) {
  error.clear();
  for (;;) {
    const int code = avcodec_receive_frame(decoder_.get(), frame);
    if (code >= 0) {
      ++frames_;
      return true;
    }
    if (code == AVERROR_EOF) return false;
    if (code != AVERROR(EAGAIN)) {
      error = "cannot decode " + name_ + ": " + AvErrorText(code);
      return false;
    }
    // The decoder wants more: nothing more once the end was handed over.
    if (ended_ || !Feed(error)) return false;
  }
}

}  // namespace mox::toolset
