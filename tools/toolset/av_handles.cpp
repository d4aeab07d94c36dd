// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/toolset/av_handles.h"

#include <algorithm>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace mox::toolset {

// The result of av_strerror can be ignored: for a code it does not know it still writes a generic
// text with the number.
std::string AvErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// FFmpeg returns null when memory runs out. Nothing is reported here, so the caller must test the
// handle.
t_Frame NewFrame() { return t_Frame(av_frame_alloc()); }
t_Packet NewPacket() { return t_Packet(av_packet_alloc()); }

namespace {
// The file protocol by name: a path with a colon or one that begins like a
// protocol ("pipe:x") is still a file.
std::string FileUrl(const std::string& path) { return "file:" + path; }

// Changes ASCII letters only, whatever the locale; other bytes, such as those of UTF-8 sequences,
// stay as they are.
std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}
}  // namespace

// Accepts a null context, so a handle that never opened or was moved from needs no test.
t_InputFile::~t_InputFile() { avformat_close_input(&context_); }

// Swapping hands the file held so far to `other`, whose destructor closes it.
t_InputFile& t_InputFile::operator=(t_InputFile&& other) noexcept {
  std::swap(context_, other.context_);
  std::swap(path_, other.path_);
  return *this;
}

// Call it on a handle with nothing open: avformat_open_input would take a context already there
// for one prepared by the caller. Entries FFmpeg did not use come back in `options`, which the
// caller frees.
bool t_InputFile::Open(const std::string& path, const char* format, AVDictionary** options,
                       std::string& error) {
  path_ = path;
  const AVInputFormat* input_format = format ? av_find_input_format(format) : nullptr;
  // Must be caught here, since a null input format would make FFmpeg detect the format instead of
  // insisting on the one named.
  if (format && !input_format) {
    error = std::string("this build cannot read ") + format + " files";
    return false;
  }
  int code = avformat_open_input(&context_, FileUrl(path).c_str(), input_format, options);
  if (code == AVERROR_INVALIDDATA && format) {
    // Says more than FFmpeg's "Invalid data found when processing input".
    error = path + " is not a " + Upper(format) + " file";
    return false;
  }
  if (code < 0) {
    error = "cannot open " + path + ": " + AvErrorText(code);
    return false;
  }
  return FindStreams(t_DecoderLimits(), error);
}

// `name` serves the messages only; the bytes come from `io`, which must outlive the use of this
// handle.
bool t_InputFile::OpenIo(AVIOContext* io, const std::string& name, const t_DecoderLimits& limits,
                         std::string& error) {
  path_ = name;
  context_ = avformat_alloc_context();
  // A copy, because FFmpeg frees this string together with the context.
  if (context_ && limits.decoders) context_->codec_whitelist = av_strdup(limits.decoders);
  // A failed copy has to stop the opening: a null list would allow every decoder.
  if (!context_ || (limits.decoders && !context_->codec_whitelist)) {
    error = "out of memory";
    return false;
  }
  context_->pb = io;
  context_->flags |= AVFMT_FLAG_CUSTOM_IO;
  // Frees the context on failure; the I/O context stays the caller's.
  const int code = avformat_open_input(&context_, nullptr, nullptr, nullptr);
  if (code < 0) {
    error = "cannot open " + name + ": " + AvErrorText(code);
    return false;
  }
  return FindStreams(limits, error);
}

bool t_InputFile::FindStreams(const t_DecoderLimits& limits, std::string& error) {
  // The decoders opened to look at the streams get the same bounds as ours
  // (the list of decoders allowed they take from the context).
  std::vector<AVDictionary*> options;
  if (limits.max_pixels > 0) {
    options.assign(context_->nb_streams, nullptr);
    // By reference, since the first entry set allocates the dictionary and stores its address in
    // the vector.
    for (AVDictionary*& stream_options : options) av_dict_set_int(&stream_options, "max_pixels", limits.max_pixels, 0);
  }
  const int code = avformat_find_stream_info(context_, options.empty() ? nullptr : options.data());
  // Freed before the result is looked at, so both outcomes release them.
  for (AVDictionary*& stream_options : options) av_dict_free(&stream_options);
  if (code < 0) {
    error = "cannot read the streams of " + path_ + ": " + AvErrorText(code);
    return false;
  }
  return true;
}

// False means the end or an error, and only `error` tells them apart: it is empty at the end.
// After true the packet holds a reference the caller must release.
bool t_InputFile::Read(AVPacket* packet, std::string& error) {
  const int code = av_read_frame(context_, packet);
  if (code == AVERROR_EOF) {
    error.clear();
    return false;
  }
  if (code < 0) {
    error = "cannot read " + path_ + ": " + AvErrorText(code);
    return false;
  }
  return true;
}

// The settings must be in place before avcodec_open2. `code` carries the first failure past the
// later steps to the one report at the end.
bool OpenDecoder(const AVStream* stream, t_Codec& decoder, std::string& error, const t_DecoderLimits& limits) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) {
    error = std::string("this build has no decoder for ") + avcodec_get_name(stream->codecpar->codec_id);
    return false;
  }
  decoder.reset(avcodec_alloc_context3(codec));
  int code = decoder ? avcodec_parameters_to_context(decoder.get(), stream->codecpar) : AVERROR(ENOMEM);
  if (code >= 0) {
    // Tells the decoder the unit of the packets' timestamps.
    decoder->pkt_timebase = stream->time_base;
    if (limits.max_pixels > 0) decoder->max_pixels = limits.max_pixels;
    if (limits.decoders) {
      decoder->codec_whitelist = av_strdup(limits.decoders);
      if (!decoder->codec_whitelist) code = AVERROR(ENOMEM);
    }
    if (limits.threads > 1) {
      // The smallest of the three wins: 8 threads asked for on 4 processors give at most 4.
      decoder->thread_count = std::min({limits.threads, kMostDecodeThreads, av_cpu_count()});
      decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    }
  }
  if (code >= 0) code = avcodec_open2(decoder.get(), codec, nullptr);
  if (code < 0) {
    error = std::string("cannot open the ") + codec->name + " decoder: " + AvErrorText(code);
    return false;
  }
  return true;
}

// Without a successful Close the file stays on disk without a proper end. After Close `pb` is null
// and only the context is left to free.
t_OutputFile::~t_OutputFile() {
  if (!context_) return;
  if (context_->pb) avio_closep(&context_->pb);
  avformat_free_context(context_);
}

t_OutputFile::t_OutputFile(t_OutputFile&& other) noexcept
    : context_(other.context_), path_(std::move(other.path_)), header_written_(other.header_written_) {
  other.context_ = nullptr;
}

// The header flag has to travel with its context, because Close relies on it.
t_OutputFile& t_OutputFile::operator=(t_OutputFile&& other) noexcept {
  std::swap(context_, other.context_);
  std::swap(path_, other.path_);
  std::swap(header_written_, other.header_written_);
  return *this;
}

// Always returns false, so callers can report and return in one statement. `what` completes the
// sentence "cannot ... NAME", as in "add a stream to".
bool t_OutputFile::Failed(const char* what, int code, std::string& error) const {
  error = std::string("cannot ") + what + " " + path_ + ": " + AvErrorText(code);
  return false;
}

// Writes to `path` but calls the file `name` in messages. The container is MP4 whatever the
// extension, and an existing file is emptied.
bool t_OutputFile::Create(const std::string& path, const std::string& name, std::string& error) {
  path_ = name;
  int code = avformat_alloc_output_context2(&context_, nullptr, "mp4", nullptr);
  if (code < 0) return Failed("prepare", code, error);
  code = avio_open(&context_->pb, FileUrl(path).c_str(), AVIO_FLAG_WRITE);
  if (code < 0) return Failed("create", code, error);
  return true;
}

// The stream belongs to the context and must not be freed by the caller. Add all streams before
// WriteHeader.
AVStream* t_OutputFile::AddStream(std::string& error) {
  AVStream* stream = avformat_new_stream(context_, nullptr);
  if (!stream) Failed("add a stream to", AVERROR(ENOMEM), error);
  return stream;
}

bool t_OutputFile::WriteHeader(std::string& error) {
  const int code = avformat_write_header(context_, nullptr);
  if (code < 0) return Failed("write", code, error);
  header_written_ = true;
  return true;
}

// FFmpeg takes over the packet's reference, even on failure, and may hold the data back to
// interleave the streams. Timestamps must be in the stream's time base as WriteHeader left it.
bool t_OutputFile::Write(AVPacket* packet, std::string& error) {
  const int code = av_interleaved_write_frame(context_, packet);
  if (code < 0) return Failed("write", code, error);
  // Output is buffered, so a failed disk write may show here rather than in the result of the
  // call.
  if (context_->pb->error < 0) return Failed("write", context_->pb->error, error);
  return true;
}

bool t_OutputFile::Close(std::string& error) {
  if (!header_written_) return Failed("write", AVERROR(EINVAL), error);
  int code = av_write_trailer(context_);
  if (code < 0) return Failed("write", code, error);
  // Pushes out the buffered bytes first, so that their errors are in the field read next.
  avio_flush(context_->pb);
  // A write that failed on the way (a full disk) stays recorded in the
  // I/O context even when the trailer itself went through.
  code = context_->pb->error;
  // Frees the I/O context and sets `pb` to null, which is why the error was read before. It closes
  // the file even after a failed write, and that earlier error is the one reported.
  const int closed = avio_closep(&context_->pb);
  if (code < 0) return Failed("write", code, error);
  if (closed < 0) return Failed("close", closed, error);
  return true;
}

}  // namespace mox::toolset
