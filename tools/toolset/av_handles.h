// SPDX-License-Identifier: GPL-2.0-or-later
// Owners of FFmpeg's library objects used by the tool set: each wraps one
// context, frees it exactly once, and moves but never copies. Every
// operation that can fail returns false and leaves a reason in `error`
// naming the file or the codec and FFmpeg's own message.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace mox::toolset {

// FFmpeg's text for an error code ("No space left on device").
std::string AvErrorText(int code);

struct t_FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct t_PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct t_CodecFree {
  void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct t_ScalerFree {
  void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};
struct t_ResamplerFree {
  void operator()(SwrContext* resampler) const { swr_free(&resampler); }
};
using t_Frame = std::unique_ptr<AVFrame, t_FrameFree>;
using t_Packet = std::unique_ptr<AVPacket, t_PacketFree>;
using t_Codec = std::unique_ptr<AVCodecContext, t_CodecFree>;
using t_Scaler = std::unique_ptr<SwsContext, t_ScalerFree>;
using t_Resampler = std::unique_ptr<SwrContext, t_ResamplerFree>;

t_Frame NewFrame();
t_Packet NewPacket();

// Bounds on the decoders opened for an input: which decoders may be opened
// at all, and the largest picture they decode.
struct t_DecoderLimits {
  const char* decoders = nullptr;  // FFmpeg's names, comma-separated; null: any
  int64_t max_pixels = 0;          // 0: FFmpeg's own limit
  // Frames decoded at once on threads of their own (at most kMostDecodeThreads
  // and the processors there are); 1 decodes on the calling thread.
  int threads = 1;
};

// Enough decoding threads to keep an encoder fed with frames of a lossless
// clip: each holds a frame of its own, and beside an encoder that keeps every
// core busy more threads cost processor time and memory (a 720p clip on two
// cores encoded in 7.36 s with two, 7.49 s with four and 7.68 s with one).
inline constexpr int kMostDecodeThreads = 2;

// A media file opened for reading through the file protocol (the path is
// never taken for a protocol or an option), its streams probed.
class t_InputFile {
 public:
  t_InputFile() = default;
  ~t_InputFile();
  t_InputFile(t_InputFile&& other) noexcept : context_(other.context_) { other.context_ = nullptr; }
  t_InputFile& operator=(t_InputFile&& other) noexcept;
  t_InputFile(const t_InputFile&) = delete;
  t_InputFile& operator=(const t_InputFile&) = delete;

  // `format`: a demuxer name to insist on ("wav": a file of another kind fails
  // with "PATH is not a WAV file"), or null to probe. `options`: demuxer
  // options ("ignore_length=1"), or null.
  bool Open(const std::string& path, const char* format, AVDictionary** options, std::string& error);
  // The same through `io` instead of a file (the caller's, alive as long as
  // this object), the format probed; messages call it `name`.
  bool OpenIo(AVIOContext* io, const std::string& name, const t_DecoderLimits& limits, std::string& error);
  AVFormatContext* get() const { return context_; }
  // The next packet; false at the end (`error` empty) or on a read error.
  bool Read(AVPacket* packet, std::string& error);

 private:
  bool FindStreams(const t_DecoderLimits& limits, std::string& error);
  AVFormatContext* context_ = nullptr;
  std::string path_;
};

// A decoder for one stream of an input file.
bool OpenDecoder(const AVStream* stream, t_Codec& decoder, std::string& error,
                 const t_DecoderLimits& limits = t_DecoderLimits());

// An MP4 file being written. Close writes the index and reports the first
// write error of the whole file; a file never closed is left to the caller's
// temporary-file owner to remove.
class t_OutputFile {
 public:
  t_OutputFile() = default;
  ~t_OutputFile();
  t_OutputFile(t_OutputFile&& other) noexcept;
  t_OutputFile& operator=(t_OutputFile&& other) noexcept;
  t_OutputFile(const t_OutputFile&) = delete;
  t_OutputFile& operator=(const t_OutputFile&) = delete;

  // Creates the file at `path`; messages name it `name` (the destination a
  // temporary file stands for).
  bool Create(const std::string& path, const std::string& name, std::string& error);
  AVFormatContext* get() const { return context_; }
  AVStream* AddStream(std::string& error);
  bool WriteHeader(std::string& error);
  // Takes the packet's data (the packet is left blank).
  bool Write(AVPacket* packet, std::string& error);
  bool Close(std::string& error);

 private:
  bool Failed(const char* what, int code, std::string& error) const;
  AVFormatContext* context_ = nullptr;
  std::string path_;
  bool header_written_ = false;
};

}  // namespace mox::toolset
