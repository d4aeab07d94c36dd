// SPDX-License-Identifier: GPL-2.0-or-later
// naac.exe: the AAC encoder's command line over libavcodec's AAC encoder
// (AAC-LC), from a WAV file into an MP4 file.
//   -q Q         a bitrate from the quality (QualityToBitrate) and the WAV
//                file's channel count
//   -br/-cbr N   N bits per second (the encoder has one rate mode for both)
//   -he, -hev2   accepted; the encoder has no HE-AAC, so AAC-LC is made
//   -2pass       accepted; the encoder works in one pass
//   -ignorelength  the WAV header's data length is not trusted
// The WAV file's samples (PCM of 8 to 32 bits, 24 among them, or float, in
// the plain or the extensible format) are converted to the encoder's format
// by swresample. The result is written beside the destination and renamed
// onto it. A file that is not a WAV file, one without samples and a sample
// rate AAC cannot carry each fail with a line saying so.
#include <algorithm>

#include "tools/toolset/av_handles.h"
#include "tools/toolset/files.h"
#include "tools/toolset/messages.h"
#include "tools/toolset/naac_options.h"
#include "tools/toolset/tools.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace mox::toolset {

namespace {

// The sample rates of MPEG-4 audio that AAC can signal.
bool IsAacSampleRate(int rate) {
  for (int aac_rate : {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350}) {
    if (rate == aac_rate) return true;
  }
  return false;
}

struct t_FifoFree {
  void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};
using t_Fifo = std::unique_ptr<AVAudioFifo, t_FifoFree>;

class t_AacEncode {
 public:
  explicit t_AacEncode(const t_NaacOptions& options) : options_(options) {}
  bool Run(const std::string& output_path, std::string& error);

 private:
  bool OpenInput(std::string& error);
  bool OpenEncoder(std::string& error);
  bool OpenConversion(std::string& error);
  bool OpenOutput(const std::string& output_path, std::string& error);
  bool Convert(const AVFrame* frame, std::string& error);
  bool EncodeFrom(bool flush, std::string& error);
  bool Drain(bool flush, std::string& error);

  const t_NaacOptions& options_;
  t_InputFile input_;
  const AVStream* in_stream_ = nullptr;
  t_Codec decoder_, encoder_;
  t_Resampler resampler_;
  t_Fifo fifo_;
  t_OutputFile output_;
  AVStream* out_stream_ = nullptr;
  int64_t samples_ = 0;   // samples given to the encoder
  bool decoded_ = false;  // the input gave at least one sample
};

// Opens the WAV file and its decoder, and refuses sound AAC cannot carry.
bool t_AacEncode::OpenInput(std::string& error) {
  AVDictionary* demuxer_options = nullptr;
  if (options_.ignore_length) av_dict_set(&demuxer_options, "ignore_length", "1", 0);
  const bool opened = input_.Open(options_.input, "wav", &demuxer_options, error);
  av_dict_free(&demuxer_options);
  if (!opened) return false;
  const int index = av_find_best_stream(input_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (index < 0) {
    error = options_.input + " holds no sound";
    return false;
  }
  in_stream_ = input_.get()->streams[index];
  if (!OpenDecoder(in_stream_, decoder_, error)) return false;
  const int channels = decoder_->ch_layout.nb_channels;
  if (channels < 1 || channels > 8 || decoder_->sample_rate <= 0) {
    error = options_.input + ": " + std::to_string(channels) + " channels at " +
            std::to_string(decoder_->sample_rate) + " Hz cannot be encoded";
    return false;
  }

  if (!IsAacSampleRate(decoder_->sample_rate)) {
    error = options_.input + ": AAC cannot carry sound at " + std::to_string(decoder_->sample_rate) +
            " Hz (it takes 96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000 "
            "and 7350 Hz)";
    return false;
  }
  return true;
}

// Opens the AAC encoder at the input's rate and channel count, with the
// bitrate the options ask for.
bool t_AacEncode::OpenEncoder(std::string& error) {
  const int channels = decoder_->ch_layout.nb_channels;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!codec) {
    error = "this build has no AAC encoder";
    return false;
  }
  encoder_.reset(avcodec_alloc_context3(codec));
  if (!encoder_) {
    error = "out of memory";
    return false;
  }
  encoder_->sample_fmt = AV_SAMPLE_FMT_FLTP;
  encoder_->sample_rate = decoder_->sample_rate;
  av_channel_layout_default(&encoder_->ch_layout, channels);
  encoder_->bit_rate = options_.use_quality ? QualityToBitrate(options_.quality, static_cast<unsigned>(channels))
                                            : options_.bitrate;
  encoder_->time_base = AVRational{1, encoder_->sample_rate};
  encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int code = avcodec_open2(encoder_.get(), codec, nullptr);
  if (code < 0) {
    // The settings are named: a bitrate the encoder cannot work with (a few
    // bits per second) is refused with no more than "Invalid argument".
    error = "the AAC encoder refused " + std::to_string(encoder_->bit_rate) + " bit/s for " +
            std::to_string(channels) + (channels == 1 ? " channel" : " channels") + " at " +
            std::to_string(encoder_->sample_rate) + " Hz: " + AvErrorText(code);
    return false;
  }
  return true;
}

// Sets up the conversion from the decoder's samples to the encoder's, and
// the queue that gathers them into whole encoder frames.
bool t_AacEncode::OpenConversion(std::string& error) {
  const int channels = decoder_->ch_layout.nb_channels;
  AVChannelLayout in_layout;
  if (decoder_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&in_layout, channels);
  else av_channel_layout_copy(&in_layout, &decoder_->ch_layout);
  SwrContext* resampler = nullptr;
  int code = swr_alloc_set_opts2(&resampler, &encoder_->ch_layout, encoder_->sample_fmt, encoder_->sample_rate,
                                 &in_layout, decoder_->sample_fmt, decoder_->sample_rate, 0, nullptr);
  av_channel_layout_uninit(&in_layout);
  resampler_.reset(resampler);
  if (code < 0 || (code = swr_init(resampler_.get())) < 0) {
    error = "cannot convert the samples of " + options_.input + ": " + AvErrorText(code);
    return false;
  }
  fifo_.reset(av_audio_fifo_alloc(encoder_->sample_fmt, channels, encoder_->frame_size * 4));
  if (!fifo_) {
    error = "out of memory";
    return false;
  }
  return true;
}

// Creates the MP4 file with one AAC stream and writes its header.
bool t_AacEncode::OpenOutput(const std::string& output_path, std::string& error) {
  if (!output_.Create(output_path, options_.output, error)) return false;
  out_stream_ = output_.AddStream(error);
  if (!out_stream_) return false;
  const int code = avcodec_parameters_from_context(out_stream_->codecpar, encoder_.get());
  if (code < 0) {
    error = "cannot describe the AAC stream: " + AvErrorText(code);
    return false;
  }
  out_stream_->time_base = encoder_->time_base;
  return output_.WriteHeader(error);
}

// Converts one decoded frame (or, without one, what the converter holds
// back) into the queue of samples for the encoder.
bool t_AacEncode::Convert(const AVFrame* frame, std::string& error) {
  const int in_samples = frame ? frame->nb_samples : 0;
  const int room = swr_get_out_samples(resampler_.get(), in_samples);
  if (room <= 0) return true;
  t_Frame converted = NewFrame();
  converted->format = encoder_->sample_fmt;
  converted->nb_samples = room;
  av_channel_layout_copy(&converted->ch_layout, &encoder_->ch_layout);
  int code = av_frame_get_buffer(converted.get(), 0);
  if (code >= 0)
    code = swr_convert(resampler_.get(), converted->data, room,
                       frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, in_samples);
  if (code < 0) {
    error = "cannot convert the samples of " + options_.input + ": " + AvErrorText(code);
    return false;
  }
  if (code > 0 && av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(converted->data), code) < code) {
    error = "out of memory";
    return false;
  }
  return true;
}

// Encodes whole frames from the queue (and, with `flush`, the rest).
bool t_AacEncode::EncodeFrom(bool flush, std::string& error) {
  const int frame_size = encoder_->frame_size;
  while (av_audio_fifo_size(fifo_.get()) >= frame_size || (flush && av_audio_fifo_size(fifo_.get()) > 0)) {
    t_Frame frame = NewFrame();
    frame->format = encoder_->sample_fmt;
    frame->sample_rate = encoder_->sample_rate;
    frame->nb_samples = std::min(frame_size, av_audio_fifo_size(fifo_.get()));
    av_channel_layout_copy(&frame->ch_layout, &encoder_->ch_layout);
    int code = av_frame_get_buffer(frame.get(), 0);
    if (code >= 0 && av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame->data), frame->nb_samples) <
                         frame->nb_samples)
      code = AVERROR(ENOMEM);
    frame->pts = samples_;
    samples_ += frame->nb_samples;
    if (code >= 0) code = avcodec_send_frame(encoder_.get(), frame.get());
    if (code < 0) {
      error = "the AAC encoder failed: " + AvErrorText(code);
      return false;
    }
    if (!Drain(false, error)) return false;
  }
  return true;
}

bool t_AacEncode::Drain(bool flush, std::string& error) {
  if (flush) avcodec_send_frame(encoder_.get(), nullptr);
  t_Packet packet = NewPacket();
  int code;
  while ((code = avcodec_receive_packet(encoder_.get(), packet.get())) >= 0) {
    av_packet_rescale_ts(packet.get(), encoder_->time_base, out_stream_->time_base);
    packet->stream_index = out_stream_->index;
    if (!output_.Write(packet.get(), error)) return false;
  }
  if (code != AVERROR(EAGAIN) && code != AVERROR_EOF) {
    error = "the AAC encoder failed: " + AvErrorText(code);
    return false;
  }
  return true;
}

bool t_AacEncode::Run(const std::string& output_path, std::string& error) {
  if (!OpenInput(error) || !OpenEncoder(error) || !OpenConversion(error) || !OpenOutput(output_path, error))
    return false;
  t_Packet packet = NewPacket();
  t_Frame frame = NewFrame();
  bool reading = true;
  while (reading) {
    if (!input_.Read(packet.get(), error)) {
      if (!error.empty()) return false;
      reading = false;
    } else if (packet->stream_index != in_stream_->index) {
      av_packet_unref(packet.get());
      continue;
    }
    int code = avcodec_send_packet(decoder_.get(), reading ? packet.get() : nullptr);
    av_packet_unref(packet.get());
    if (code < 0 && code != AVERROR_EOF) {
      error = "cannot decode " + options_.input + ": " + AvErrorText(code);
      return false;
    }
    while ((code = avcodec_receive_frame(decoder_.get(), frame.get())) >= 0) {
      if (frame->nb_samples > 0) decoded_ = true;
      const bool ok = Convert(frame.get(), error) && EncodeFrom(false, error);
      av_frame_unref(frame.get());
      if (!ok) return false;
    }
    if (code != AVERROR(EAGAIN) && code != AVERROR_EOF) {
      error = "cannot decode " + options_.input + ": " + AvErrorText(code);
      return false;
    }
  }
  // An MP4 file with an empty track would pass for sound and vanish when the
  // tracks are joined: the result would lack its sound without a word.
  if (!decoded_) {
    error = options_.input + " holds no sound: its data is empty";
    return false;
  }
  if (!Convert(nullptr, error) || !EncodeFrom(true, error) || !Drain(true, error)) return false;
  return output_.Close(error);
}

}  // namespace

int RunNaacTool(const t_Args& args) {
  t_NaacOptions options;
  std::string error;
  if (!ParseNaacOptions(args, options, error)) {
    Complain(error);
    return kExitUsage;
  }
  if (!FileExists(options.input)) {
    Complain("no WAV file at " + options.input);
    return kExitFailure;
  }
  if (options.profile == t_AacProfile::HE || options.profile == t_AacProfile::HEv2)
    Complain("the AAC encoder makes no HE-AAC; writing AAC-LC");

  t_TempFile temp(options.output, ".mp4");
  if (temp.path().empty()) {
    Complain(temp.error());
    return kExitFailure;
  }
  t_AacEncode encode(options);
  if (!encode.Run(temp.path(), error)) {
    Complain(error);
    return kExitFailure;
  }
  return temp.CommitMp4() ? 0 : kExitFailure;
}

}  // namespace mox::toolset
