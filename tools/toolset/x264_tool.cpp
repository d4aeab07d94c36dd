// SPDX-License-Identifier: GPL-2.0-or-later
// x264.exe and x264_10.exe: libx264 over libavformat. The AVI clip is read
// and decoded by libavformat/libavcodec, scaled by swscale into the
// encoder's picture (and to the size --video-filter resize asks), encoded,
// and written straight into the MP4 file (or a raw H.264 stream, or nowhere
// for a first pass). Status lines go to standard error in the encoder's own
// form, "[42.0%] 21/50 frames, 3.10 fps, 512.33 kb/s, eta 0:00:09", each
// ended by a carriage return. Results are written beside their destination
// and renamed into place only when complete.
#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <memory>

#include "tools/toolset/av_handles.h"
#include "tools/toolset/av_input.h"
#include "tools/toolset/colour.h"
#include "tools/toolset/files.h"
#include "tools/toolset/messages.h"
#include "tools/toolset/script_input.h"
#include "tools/toolset/tools.h"
#include "tools/toolset/x264_options.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace mox::toolset {

namespace {

struct t_EncoderClose {
  void operator()(x264_t* encoder) const { x264_encoder_close(encoder); }
};
using t_Encoder = std::unique_ptr<x264_t, t_EncoderClose>;

// A picture of the encoder's format, allocated by libx264.
class t_Picture {
 public:
  t_Picture() = default;
  ~t_Picture() {
    if (allocated_) x264_picture_clean(&picture_);
  }
  t_Picture(const t_Picture&) = delete;
  t_Picture& operator=(const t_Picture&) = delete;
  // x264_picture_alloc returns 0 on success, and `allocated_` then tells the destructor that there
  // is something to free. Call it once per object: a second call would overwrite the plane
  // pointers without freeing them.
  bool Alloc(int csp, int width, int height) {
    allocated_ = x264_picture_alloc(&picture_, csp, width, height) == 0;
    return allocated_;
  }
  x264_picture_t* get() { return &picture_; }

 private:
  x264_picture_t picture_{};
  bool allocated_ = false;
};

// The encoder library's log lines, in its own form. Errors are shown at
// every log level, "none" included: they are why the tool failed, and the
// program that runs it passes them on to the user.
void Log(void* requested, int level, const char* format, va_list args) {
  // libx264 numbers its levels from error, 0, to debug, 3, with none at -1. Under --quiet
  // `requested` points to -1: an error fails the first test and is printed, while a warning, 1,
  // meets both and is dropped.
  if (level > X264_LOG_ERROR && level > *static_cast<const int*>(requested)) return;
  const char* const names[] = {"error", "warning", "info", "debug"};
  const char* name = level >= X264_LOG_ERROR && level <= X264_LOG_DEBUG ? names[level] : "unknown";
  std::fprintf(stderr, "x264 [%s]: ", name);
  std::vfprintf(stderr, format, args);
}

// Expects the colour space without the high-depth flag, as job.output_csp holds it; with the flag
// set no case would match and a 4:2:0 format would come back.
AVPixelFormat PixelFormat(int csp, int depth) {
  const bool high = depth > 8;
  switch (csp) {
    case X264_CSP_I422: return high ? AV_PIX_FMT_YUV422P10 : AV_PIX_FMT_YUV422P;
    case X264_CSP_I444: return high ? AV_PIX_FMT_YUV444P10 : AV_PIX_FMT_YUV444P;
    default: return high ? AV_PIX_FMT_YUV420P10 : AV_PIX_FMT_YUV420P;
  }
}

// Where the encoded stream goes.
class t_Sink {
 public:
  virtual ~t_Sink() = default;
  // Called once, before the first frame, with the stream's headers.
  virtual bool Start(x264_t* encoder, const x264_param_t& param, std::string& error) = 0;
  // `nals` comes from one encoder call, with the payloads lying end to end, so `size` bytes from
  // nals[0].p_payload are the whole frame. `picture` is the encoder's output picture, with the
  // timestamps and keyframe mark. Use the data before returning: the next encoder call makes it
  // invalid.
  virtual bool Write(const x264_nal_t* nals, int count, int size, const x264_picture_t& picture,
                     std::string& error) = 0;
  virtual bool Finish() = 0;  // says itself what failed
};

// A first pass: nothing is kept.
class t_NullSink : public t_Sink {
 public:
  bool Start(x264_t*, const x264_param_t&, std::string&) override { return true; }
  bool Write(const x264_nal_t*, int, int, const x264_picture_t&, std::string&) override { return true; }
  bool Finish() override { return true; }
};

// A raw H.264 stream (headers repeated in the stream by the encoder).
class t_RawSink : public t_Sink {
 public:
  explicit t_RawSink(const std::string& destination) : temp_(destination, ".264") {}
  bool Start(x264_t*, const x264_param_t&, std::string& error) override {
    if (temp_.path().empty()) {
      error = temp_.error();
      return false;
    }
    file_ = OpenFile(temp_.path(), "wb", error);
    return file_ != nullptr;
  }
  bool Write(const x264_nal_t* nals, int, int size, const x264_picture_t&, std::string& error) override {
    if (std::fwrite(nals[0].p_payload, 1, static_cast<size_t>(size), file_.get()) == static_cast<size_t>(size))
      return true;
    error = "cannot write " + temp_.destination() + ": " + LastErrorText();
    return false;
  }
  bool Finish() override {
    std::string error;
    // Closed before the file is checked or committed, since buffered bytes can still fail to be
    // written at this point. Each failure here returns before Commit.
    if (!CloseFile(file_, error)) {
      Complain("cannot write " + temp_.destination() + ": " + error);
      return false;
    }
    std::string empty;
    if (!CheckNotEmpty(temp_.path(), empty)) {
      Complain("the encoder wrote nothing for " + temp_.destination());
      return false;
    }
    return temp_.Commit();
  }

 private:
  t_TempFile temp_;
  t_File file_;
};

// An MP4 file: the parameter sets go into the sample description, the
// encoder's settings message (an SEI) leads the first frame, as in any
// stream the encoder writes.
class t_Mp4Sink : public t_Sink {
 public:
  explicit t_Mp4Sink(const std::string& destination) : temp_(destination, ".mp4") {}
  bool Start(x264_t* encoder, const x264_param_t& param, std::string& error) override {
    if (temp_.path().empty()) {
      error = temp_.error();
      return false;
    }
    x264_nal_t* nals = nullptr;
    int count = 0;
    if (x264_encoder_headers(encoder, &nals, &count) < 0) {
      error = "the encoder gave no stream headers";
      return false;
    }
    std::string sets;
    for (int i = 0; i < count; ++i) {
      const char* bytes = reinterpret_cast<const char*>(nals[i].p_payload);
      // The SEI is held back for the first packet. The other units, the parameter sets, are joined
      // into one string, start codes included, because t_Encode::Open asks for Annex B output.
      if (nals[i].i_type == NAL_SEI) sei_.assign(bytes, static_cast<size_t>(nals[i].i_payload));
      else sets.append(bytes, static_cast<size_t>(nals[i].i_payload));
    }
    if (!file_.Create(temp_.path(), temp_.destination(), error)) return false;
    stream_ = file_.AddStream(error);
    if (!stream_) return false;
    AVCodecParameters* par = stream_->codecpar;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = AV_CODEC_ID_H264;
    par->width = param.i_width;
    par->height = param.i_height;
    // libx264 and FFmpeg both use the H.264 standard's numbers for these fields, so a cast is
    // enough. t_Encode::OpenEncoder has by now filled them from the colour plan.
    par->color_space = static_cast<AVColorSpace>(param.vui.i_colmatrix);
    par->color_primaries = static_cast<AVColorPrimaries>(param.vui.i_colorprim);
    par->color_trc = static_cast<AVColorTransferCharacteristic>(param.vui.i_transfer);
    par->color_range = param.vui.b_fullrange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    if (param.vui.i_sar_width > 0 && param.vui.i_sar_height > 0)
      par->sample_aspect_ratio = AVRational{param.vui.i_sar_width, param.vui.i_sar_height};
    // FFmpeg wants zeroed padding behind extradata, as its readers may run past the end, and a
    // buffer from its own allocator, which frees it with the stream's parameters. extradata_size
    // leaves the padding out.
    par->extradata = static_cast<uint8_t*>(av_mallocz(sets.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!par->extradata) {
      error = "out of memory";
      return false;
    }
    std::copy(sets.begin(), sets.end(), par->extradata);
    par->extradata_size = static_cast<int>(sets.size());
    // Kept apart from the stream's own time base, which libavformat may change when the header is
    // written; Write has to convert from the encoder's.
    time_base_ = AVRational{static_cast<int>(param.i_timebase_num), static_cast<int>(param.i_timebase_den)};
    stream_->time_base = time_base_;
    stream_->avg_frame_rate = AVRational{static_cast<int>(param.i_fps_num), static_cast<int>(param.i_fps_den)};
    return file_.WriteHeader(error);
  }
  bool Write(const x264_nal_t* nals, int, int size, const x264_picture_t& picture, std::string& error) override {
    t_Packet packet = NewPacket();
    const size_t extra = sei_.size();
    if (!packet || av_new_packet(packet.get(), size + static_cast<int>(extra)) < 0) {
      error = "out of memory";
      return false;
    }
    // The packet was sized for both parts. `extra` is the length of the held SEI for the first
    // packet and 0 for later ones, because sei_ is emptied below.
    std::copy(sei_.begin(), sei_.end(), packet->data);
    std::copy(nals[0].p_payload, nals[0].p_payload + size, packet->data + extra);
    sei_.clear();
    // Turns frame numbers into the container's ticks: at 25 fps the encoder counts in 1/25 s, so
    // with a stream time base of 1/12800 frame 3 becomes 3 * 512 = 1536. Both stamps are needed
    // because B-frames are stored in another order than they are shown.
    packet->pts = av_rescale_q(picture.i_pts, time_base_, stream_->time_base);
    packet->dts = av_rescale_q(picture.i_dts, time_base_, stream_->time_base);
    packet->stream_index = stream_->index;
    if (picture.b_keyframe) packet->flags |= AV_PKT_FLAG_KEY;
    return file_.Write(packet.get(), error);
  }
  bool Finish() override {
    std::string error;
    if (!file_.Close(error)) {
      Complain(error + " (the result was not kept)");
      return false;
    }
    return temp_.CommitMp4();
  }

 private:
  t_TempFile temp_;
  t_OutputFile file_;
  AVStream* stream_ = nullptr;
  AVRational time_base_{1, 25};
  std::string sei_;
};

// The status line, as the encoder's own program prints it.
class t_Status {
 public:
  t_Status(bool enabled, int64_t total, const x264_param_t& param)
      : enabled_(enabled), total_(total), fps_(static_cast<double>(param.i_fps_num) / param.i_fps_den) {}
  void Frame(int64_t frames, int64_t bytes, bool last) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    // Holds the line to about four updates a second, but lets the first frame and the closing call
    // through.
    if (!last && frames > 1 && now - shown_ < std::chrono::milliseconds(250)) return;
    shown_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? frames / seconds : 0;
    // The average bit rate at playing speed, not encoding speed: 50000 bytes in 20 frames at 25
    // fps are 50000 * 8 * 25 / 20 / 1000 = 500 kb/s.
    const double kbits = frames > 0 ? bytes * 8.0 * fps_ / frames / 1000.0 : 0;
    char line[200];
    if (total_ > 0) {
      // The frames left over the speed so far: with 20 of 50 done at 10 fps, 3 seconds remain. An
      // eta of 3725 seconds is printed as 1:02:05.
      const int64_t eta = rate > 0 ? static_cast<int64_t>((total_ - frames) / rate) : 0;
      std::snprintf(line, sizeof line, "[%.1f%%] %lld/%lld frames, %.2f fps, %.2f kb/s, eta %d:%02d:%02d",
                    100.0 * frames / total_, static_cast<long long>(frames), static_cast<long long>(total_), rate,
                    kbits, static_cast<int>(eta / 3600), static_cast<int>(eta / 60 % 60), static_cast<int>(eta % 60));
    } else {
      std::snprintf(line, sizeof line, "%lld frames: %.2f fps, %.2f kb/s", static_cast<long long>(frames), rate,
                    kbits);
    }
    std::fprintf(stderr, "%s  \r", line);
    std::fflush(stderr);
  }
  // Counts from this object's creation in OpenEncoder, so the time spent opening the input is left
  // out of the summary's speed.
  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  bool enabled_;
  int64_t total_;
  double fps_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point shown_{};
};

// Runs one job: Open prepares the input and the parameters, then each frame goes from NextFrame
// through Picture to Encode and on to the sink. The first frame opens the encoder, and the first
// Encode call starts the sink. The job and the sink are held by reference and have to outlive this
// object.
class t_Encode {
 public:
  t_Encode(t_X264Job& job, t_Sink& sink) : job_(job), sink_(sink) {}
  int Run();

 private:
  bool Open(std::string& error);
  bool OpenInput(std::string& error);
  bool NextFrame(AVFrame* frame, std::string& error);
  bool OpenEncoder(const AVFrame* first, std::string& error);
  static t_SourcePicture Source(const AVFrame* frame);
  bool Picture(const AVFrame* frame, std::string& error);
  bool Encode(x264_picture_t* picture, std::string& error);

  t_X264Job& job_;
  t_Sink& sink_;
  t_VideoInput input_;
  // An AviSynth script instead of an AVI file.
  bool script_ = false;
  t_ScriptVideoInput script_input_;
  // What the input says of itself: picture size, frame rate (0/0: none),
  // pixel aspect ratio (0/1: none) and frame count (0: unknown).
  int width_ = 0, height_ = 0;
  AVRational rate_{0, 0}, sar_{0, 1};
  int64_t total_ = 0;
  t_Encoder encoder_;
  t_ColourPlan colour_;
  t_ColourConverter converter_;
  t_Picture picture_;
  std::unique_ptr<t_Status> status_;
  // frames_in_ doubles as the next frame's timestamp. It runs ahead of frames_out_ while the
  // encoder holds frames back.
  int64_t frames_in_ = 0, frames_out_ = 0, bytes_ = 0;
  bool started_ = false;
};

bool t_Encode::OpenInput(std::string& error) {
  script_ = IsScriptName(job_.input);
  if (script_) {
    avs::LimitMemory();
    if (!script_input_.Open(job_.input, error)) return false;
    width_ = script_input_.width();
    height_ = script_input_.height();
    rate_ = script_input_.rate();
    total_ = script_input_.frames();
    return true;
  }
  if (!input_.Open(job_.input, error)) return false;
  const AVStream* stream = input_.stream();
  width_ = stream->codecpar->width;
  height_ = stream->codecpar->height;
  // Without a usable average rate libavformat's r_frame_rate is taken; if that is empty too, Open
  // settles on 25 fps.
  rate_ = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
  sar_ = stream->codecpar->sample_aspect_ratio;
  total_ = stream->nb_frames;
  return true;
}

bool t_Encode::NextFrame(AVFrame* frame, std::string& error) {
  return script_ ? script_input_.NextFrame(frame, error) : input_.NextFrame(frame, error);
}

bool t_Encode::Open(std::string& error) {
  if (!OpenInput(error)) return false;
  x264_param_t* param = job_.param.get();
  param->i_width = job_.resize_width > 0 ? job_.resize_width : width_;
  param->i_height = job_.resize_height > 0 ? job_.resize_height : height_;
  param->i_csp = job_.output_csp | (param->i_bitdepth > 8 ? X264_CSP_HIGH_DEPTH : 0);
  if (!job_.fps_given) {
    AVRational rate = rate_;
    if (rate.num <= 0 || rate.den <= 0) rate = AVRational{25, 1};
    param->i_fps_num = static_cast<uint32_t>(rate.num);
    param->i_fps_den = static_cast<uint32_t>(rate.den);
  }
  // The frame rate is constant and the time base is the length of one frame, so timestamps are
  // plain frame numbers. At 30000/1001 fps it is 1001/30000 s, and frame 30 lies at 1.001 s.
  param->b_vfr_input = 0;
  param->i_timebase_num = param->i_fps_den;
  param->i_timebase_den = param->i_fps_num;
  // The input's pixel shape is used when the options set none and the picture is not resized;
  // scaling can change the shape, and the old ratio would then distort the picture.
  if (param->vui.i_sar_width <= 0 && sar_.num > 0 && job_.resize_width == 0) {
    param->vui.i_sar_width = sar_.num;
    param->vui.i_sar_height = sar_.den;
  }
  param->b_annexb = 1;
  // In MP4 the parameter sets go into the sample description, written once by t_Mp4Sink::Start. A
  // raw stream has no such place and needs them repeated among its frames.
  param->b_repeat_headers = job_.output_kind == t_X264Output::Mp4 ? 0 : 1;

  int64_t total = total_;
  // Without a frame count the duration gives an estimate: 2000 units of 1/1000 s at 25 fps make 50
  // frames. A script leaves input_ unopened, hence the first test.
  if (!script_ && total <= 0 && input_.stream()->duration > 0)
    total = av_rescale_q(input_.stream()->duration, input_.stream()->time_base, av_inv_q(AVRational{
        static_cast<int>(param->i_fps_num), static_cast<int>(param->i_fps_den)}));
  // Zero tells the encoder that the total is unknown; the upper limit keeps the cast within an
  // int.
  param->i_frame_total = total > 0 && total < (1 << 30) ? static_cast<int>(total) : 0;
  // A clip cut short promises more frames than it holds: a later pass is
  // told how many the first one read.
  if (job_.max_frames > 0 && (param->i_frame_total == 0 || job_.max_frames < param->i_frame_total))
    param->i_frame_total = job_.max_frames;

  param->pf_log = Log;
  param->p_log_private = &job_.log_level;
  // libx264 drops messages above this level before it calls Log, so with "none" even errors would
  // be lost. Log then applies the level the user asked for.
  if (param->i_log_level < X264_LOG_ERROR) param->i_log_level = X264_LOG_ERROR;
  return true;
}

// The first picture says how the clip's colours are read (colour.h): the
// stream's description is written before any picture is encoded.
bool t_Encode::OpenEncoder(const AVFrame* first, std::string& error) {
  x264_param_t* param = job_.param.get();
  if (!PlanColour(Source(first), param->i_width, param->i_height, job_.colour, colour_, error)) return false;
  // Has to be in place before x264_encoder_open, which copies the parameters; a later change would
  // not reach the headers the encoder writes.
  param->vui.i_colmatrix = colour_.matrix;
  param->vui.i_colorprim = colour_.primaries;
  param->vui.i_transfer = colour_.transfer;
  param->vui.b_fullrange = colour_.full_range ? 1 : 0;
  encoder_.reset(x264_encoder_open(param));
  if (!encoder_) {
    error = "the encoder refused these settings (see the line above)";
    return false;
  }
  if (!picture_.Alloc(param->i_csp, param->i_width, param->i_height)) {
    error = "out of memory";
    return false;
  }
  // The status line counts against the input's own total also where it is
  // too large to tell the encoder (a script of two billion frames).
  const int64_t shown_total = param->i_frame_total > 0 ? param->i_frame_total : std::max<int64_t>(total_, 0);
  status_ = std::make_unique<t_Status>(job_.progress, shown_total, *param);
  return true;
}

t_SourcePicture t_Encode::Source(const AVFrame* frame) {
  t_SourcePicture source;
  source.format = static_cast<AVPixelFormat>(frame->format);
  source.width = frame->width;
  source.height = frame->height;
  source.matrix = frame->colorspace;
  source.range = frame->color_range;
  return source;
}

bool t_Encode::Picture(const AVFrame* frame, std::string& error) {
  // Happens on the first frame alone. The colour plan made then holds for the whole clip: Prepare
  // gets the own format and size of each later frame, but the same colour_.
  if (!encoder_ && !OpenEncoder(frame, error)) return false;
  const x264_param_t* param = job_.param.get();
  if (!converter_.Prepare(Source(frame), param->i_width, param->i_height,
                          PixelFormat(job_.output_csp, param->i_bitdepth),
                          job_.scale_flags ? job_.scale_flags : SWS_BICUBIC, colour_, error)) {
    error = "cannot read the pictures of " + job_.input + ": " + error;
    return false;
  }
  x264_picture_t* picture = picture_.get();
  // The scaler's arrays have four entries, the last one empty here. The same picture can be filled
  // again for the next frame, because libx264 copies its input before x264_encoder_encode returns.
  const int strides[4] = {picture->img.i_stride[0], picture->img.i_stride[1], picture->img.i_stride[2], 0};
  uint8_t* const planes[4] = {picture->img.plane[0], picture->img.plane[1], picture->img.plane[2], nullptr};
  converter_.Convert(frame->data, frame->linesize, planes, strides);
  picture->i_pts = frames_in_++;
  picture->i_type = X264_TYPE_AUTO;
  return Encode(picture, error);
}

bool t_Encode::Encode(x264_picture_t* picture, std::string& error) {
  // Start waits until here because it needs an open encoder, and it has to run before any Write.
  if (!started_) {
    if (!sink_.Start(encoder_.get(), *job_.param.get(), error)) return false;
    started_ = true;
  }
  x264_nal_t* nals = nullptr;
  int count = 0;
  x264_picture_t out;
  // A null `picture` asks for the frames still held back; Run uses this once the input has ended.
  const int size = x264_encoder_encode(encoder_.get(), &nals, &count, picture, &out);
  if (size < 0) {
    error = "the encoder failed on frame " + std::to_string(frames_in_);
    return false;
  }
  // Zero is no error: the encoder is holding frames back to decide on their types and bits.
  // Nothing is counted or written until a later call brings them out.
  if (size == 0) return true;
  bytes_ += size;
  ++frames_out_;
  status_->Frame(frames_out_, bytes_, false);
  return sink_.Write(nals, count, size, out, error);
}

int t_Encode::Run() {
  std::string error;
  if (!Open(error)) {
    Complain(error);
    return kExitFailure;
  }
  t_Frame frame = NewFrame();
  // With --frames, no more than that many are read.
  while ((job_.max_frames == 0 || frames_in_ < job_.max_frames) && NextFrame(frame.get(), error)) {
    const bool ok = Picture(frame.get(), error);
    // Released before the result is looked at, so that the frame is empty for the next read and a
    // failure keeps no picture data.
    av_frame_unref(frame.get());
    if (!ok) {
      Complain(error);
      return kExitFailure;
    }
  }
  // NextFrame returns false both at the end and on failure; the message alone tells them apart, so
  // `error` has to stay empty as long as all goes well.
  if (!error.empty()) {
    Complain(error);
    return kExitFailure;
  }
  // Without a single frame neither encoder_ nor status_ exists, and the steps below use both.
  if (frames_in_ == 0) {
    Complain(job_.input + " holds no video frames");
    return kExitFailure;
  }
  // Drains the encoder. The loop goes by the number of frames still held, not by the size of the
  // output, since a call may succeed and yet return nothing.
  while (x264_encoder_delayed_frames(encoder_.get()) > 0) {
    if (!Encode(nullptr, error)) {
      Complain(error);
      return kExitFailure;
    }
  }
  status_->Frame(frames_out_, bytes_, true);
  // Blanks wipe the status line, and the carriage return lets the summary start at the left edge.
  if (job_.progress) std::fprintf(stderr, "%*s\r", 79, "");
  // Closing the encoder writes the statistics of a first pass.
  encoder_.reset();
  if (!sink_.Finish()) return kExitFailure;
  if (job_.summary) {
    const double seconds = status_->Seconds();
    const x264_param_t* param = job_.param.get();
    std::fprintf(stderr, "encoded %lld frames, %.2f fps, %.2f kb/s\n", static_cast<long long>(frames_out_),
                 seconds > 0 ? frames_out_ / seconds : 0.0,
                 bytes_ * 8.0 * param->i_fps_num / param->i_fps_den / frames_out_ / 1000.0);
  }
  return 0;
}

}  // namespace

int RunX264Tool(const t_Args& args, bool ten_bit) {
  t_X264Job job;
  std::string error;
  // A mistake in the arguments gives kExitUsage, a failure during the work kExitFailure, so a
  // calling program can tell them apart.
  if (!ParseX264Options(args, ten_bit, job, error)) {
    Complain(error);
    return kExitUsage;
  }
  if (job.help) {
    std::fputs(X264Usage(), stdout);
    return 0;
  }
  if (!FileExists(job.input)) {
    Complain("no input file at " + job.input);
    return kExitFailure;
  }
  std::unique_ptr<t_Sink> sink;
  switch (job.output_kind) {
    case t_X264Output::None: sink = std::make_unique<t_NullSink>(); break;
    case t_X264Output::Mp4: sink = std::make_unique<t_Mp4Sink>(job.output); break;
    case t_X264Output::Raw: sink = std::make_unique<t_RawSink>(job.output); break;
  }
  // Declared after the job and the sink and so destroyed before them: an encoder left open by an
  // early return is closed while the log level that Log reads still exists.
  t_Encode encode(job, *sink);
  return encode.Run();
}

}  // namespace mox::toolset
