// SPDX-License-Identifier: GPL-2.0-or-later
// Reading a script through AviSynth's C interface.
#include "tools/toolset/avs_script.h"

#include <cstdio>

#include "tools/toolset/files.h"
#include "tools/toolset/messages.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace mox::toolset {

// Runs an AviSynth script and hands out its pictures and sound. Opening loads the library, creates
// an environment, imports the script and copies the clip's properties, and Frame and Audio need
// that clip. Frame translates AviSynth's pixel type into an FFmpeg format with a list of planes,
// then returns pointers into a frame the object holds, so they last until the next Frame call or
// the object's end. Failures come back as false with a reason in the error text.
bool IsScriptName(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  // Only ASCII capitals are folded, whatever the locale: "Clip.AVS" matches.
  for (char& c : tail)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return tail == ".avs";
}

namespace {

// Pixel type bits (AviSynth's colour-space word).
constexpr unsigned kPlanar = 1u << 31, kInterleaved = 1u << 30, kYuv = 1u << 29, kBgr = 1u << 28,
                   kYuva = 1u << 27;
// Packed types are compared as whole values. The leading 5 is kInterleaved with kBgr, the leading
// 6 is kInterleaved with kYuv, and the 1 in 0x50010001 is the code SampleBits reads as 16 bits.
constexpr unsigned kBgr24 = 0x50000001, kBgr32 = 0x50000002, kBgr48 = 0x50010001, kBgr64 = 0x50010002,
                   kYuy2 = 0x60000004;

// Bits per sample of a planar type: 8, 10, 12, 14, 16 or 32 (float); 0 for
// a value no AviSynth gives.
int SampleBits(unsigned type) {
  // The depth code lies in bits 16 to 18 and does not rise with the depth: 0x00050000 gives code
  // 5, which is 10 bits, while code 1 is 16 bits.
  switch ((type >> 16) & 7) {
    case 0: return 8;
    case 5: return 10;
    case 6: return 12;
    case 7: return 14;
    case 1: return 16;
    case 2: return 32;
    default: return 0;
  }
}

// Subsampling of a planar YUV type in one direction: 1, 2 or 4 (0: unknown).
int Subsampling(unsigned field) { return field == 3 ? 1 : field == 0 ? 2 : field == 1 ? 4 : 0; }

// Picks the format for a depth. Float samples (32) and unknown depths (0) reach the default, which
// the planar helper in ScriptPixelFormat turns into an unsupported format.
AVPixelFormat ByDepth(int bits, AVPixelFormat p8, AVPixelFormat p10, AVPixelFormat p12, AVPixelFormat p14,
                      AVPixelFormat p16) {
  switch (bits) {
    case 8: return p8;
    case 10: return p10;
    case 12: return p12;
    case 14: return p14;
    case 16: return p16;
    default: return AV_PIX_FMT_NONE;
  }
}

// Makes a library message fit on one line. Null becomes "unknown error", and each line break
// becomes a space, so a CR LF pair inside the text leaves two. The result is a copy, which
// outlives the library's string.
std::string OneLine(const char* text) {
  std::string line = text ? text : "unknown error";
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// The phrases complete Import's sentence: 'v' gives "returns nothing, not a clip".
std::string ValueKind(short type) {
  switch (type) {
    case 'i': case 'l': return "an integer";
    case 'f': case 'd': return "a number";
    case 'b': return "a truth value";
    case 's': return "a string";
    case 'a': return "an array";
    case 'v': return "nothing";
    default: return "no clip";
  }
}

}  // namespace

// Tries the packed types by exact value first, then reads the bit fields of planar ones. Whatever
// matches nothing returns without a format being set, and Frame refuses a format below zero.
t_ScriptFormat ScriptPixelFormat(int pixel_type) {
  const unsigned type = static_cast<unsigned>(pixel_type);
  t_ScriptFormat format;
  auto packed = [&format](AVPixelFormat av, bool bottom_up) {
    format.av_format = av;
    format.planes[0] = 0;
    format.plane_count = 1;
    format.bottom_up = bottom_up;
    return format;
  };
  auto planar = [&format](AVPixelFormat av, std::initializer_list<int> planes) {
    if (av == AV_PIX_FMT_NONE) return format;
    format.av_format = av;
    for (const int plane : planes) format.planes[format.plane_count++] = plane;
    return format;
  };
  // AviSynth stores packed RGB with the bottom row first, so these four are marked bottom_up; YUY2
  // is stored from the top.
  if (type == kBgr24) return packed(AV_PIX_FMT_BGR24, true);
  if (type == kBgr32) return packed(AV_PIX_FMT_BGRA, true);
  if (type == kBgr48) return packed(AV_PIX_FMT_BGR48LE, true);
  if (type == kBgr64) return packed(AV_PIX_FMT_BGRA64LE, true);
  if (type == kYuy2) return packed(AV_PIX_FMT_YUYV422, false);
  if (!(type & kPlanar)) return format;
  const int bits = SampleBits(type);
  if (type & kBgr) {  // planar RGB, with or without alpha (left out)
    // FFmpeg's GBRP formats keep green, blue and red in planes 0, 1 and 2, so the list must keep
    // this order or the colours change places.
    return planar(ByDepth(bits, AV_PIX_FMT_GBRP, AV_PIX_FMT_GBRP10LE, AV_PIX_FMT_GBRP12LE, AV_PIX_FMT_GBRP14LE,
                          AV_PIX_FMT_GBRP16LE),
                  {avs::kPlaneG, avs::kPlaneB, avs::kPlaneR});
  }
  if (!(type & (kYuv | kYuva))) return format;
  if (type & kInterleaved) {  // luma only
    return planar(ByDepth(bits, AV_PIX_FMT_GRAY8, AV_PIX_FMT_GRAY10LE, AV_PIX_FMT_GRAY12LE, AV_PIX_FMT_GRAY14LE,
                          AV_PIX_FMT_GRAY16LE),
                  {avs::kPlaneY});
  }
  // Bits 0 to 2 give the horizontal subsampling and bits 8 to 10 the vertical. Both fields 0 mean
  // 2 and 2, which is 4:2:0; both fields 3 mean 1 and 1, which is 4:4:4.
  const int across = Subsampling(type & 7), down = Subsampling((type >> 8) & 7);
  AVPixelFormat av = AV_PIX_FMT_NONE;
  if (across == 2 && down == 2)
    av = ByDepth(bits, AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_YUV420P12LE, AV_PIX_FMT_YUV420P14LE,
                 AV_PIX_FMT_YUV420P16LE);
  else if (across == 2 && down == 1)
    av = ByDepth(bits, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_YUV422P12LE, AV_PIX_FMT_YUV422P14LE,
                 AV_PIX_FMT_YUV422P16LE);
  else if (across == 1 && down == 1)
    av = ByDepth(bits, AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUV444P10LE, AV_PIX_FMT_YUV444P12LE, AV_PIX_FMT_YUV444P14LE,
                 AV_PIX_FMT_YUV444P16LE);
  else if (across == 4 && down == 1 && bits == 8)
    av = AV_PIX_FMT_YUV411P;
  else if (across == 4 && down == 4 && bits == 8)
    av = AV_PIX_FMT_YUV410P;
  // An alpha plane is not listed, so a kYuva type is read as plain YUV. A combination matched by
  // no branch arrives as AV_PIX_FMT_NONE.
  return planar(av, {avs::kPlaneY, avs::kPlaneU, avs::kPlaneV});
}

std::string ScriptPixelTypeName(int pixel_type) {
  const unsigned type = static_cast<unsigned>(pixel_type);
  if (type & kPlanar && SampleBits(type) == 32) {
    if (type & kBgr) return "planar RGB with 32-bit float samples";
    return "YUV with 32-bit float samples";
  }
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%08X", type);
  return std::string("pixel type ") + hex;
}

// Releases in the reverse order of creation: frame, clip, environment. library_ is a member, so it
// goes only after this body has made its calls through api_.
t_Script::~t_Script() {
  ReleaseFrame();
  if (clip_) api_.release_clip(clip_);
  if (env_ && api_.delete_script_environment) api_.delete_script_environment(env_);
}

void t_Script::ReleaseFrame() {
  if (frame_) api_.release_video_frame(frame_);
  // Cleared so that a later call, from Frame or the destructor, does not release the same frame
  // twice.
  frame_ = nullptr;
}

bool t_Script::Open(const std::string& path, bool need_video, std::string& error) {
  name_ = path;
  // A folder must not reach AviSynth: on Linux its Import ends the process.
  if (!FileExists(path)) {
    error = "cannot open the script " + path + ": no such file";
    return false;
  }
  if (!OpenEnvironment(path, error) || !Import(path, error)) return false;
  info_ = *api_.get_video_info(clip_);
  if (need_video && (info_.width <= 0 || info_.height <= 0)) {
    error = "the script " + path + " has no video";
    return false;
  }
  // A zero in either half of the frame rate is refused here too, so after opening for video the
  // rate can be divided either way. Without need_video a script with sound alone passes.
  if (need_video && (info_.num_frames <= 0 || info_.fps_numerator == 0 || info_.fps_denominator == 0)) {
    error = "the script " + path + " has no video frames";
    return false;
  }
  return true;
}

bool t_Script::OpenEnvironment(const std::string& path, std::string& error) {
  if (!library_.Load(api_, error)) return false;
  // Set before the environment exists, so that the line is in place when the script runs.
  avs::SayOnCrash(ToolName() + ": crashed inside AviSynth while it ran the script " + path +
                  " (a script that asks for more memory than there is, or calls itself without end, ends so)");
  env_ = api_.create_script_environment(avs::kInterfaceVersion);
  if (!env_) {
    error = "AviSynth is too old: it refuses the interface version " + std::to_string(avs::kInterfaceVersion) +
            " (AviSynth 2.6 or AviSynth+ is needed)";
    return false;
  }
  // An environment can be created and still carry an error. The message is copied before the
  // environment is deleted, and env_ is cleared so that the destructor does not delete it again.
  if (const char* refused = api_.get_error(env_)) {
    error = "AviSynth is too old: " + OneLine(refused);
    api_.delete_script_environment(env_);
    env_ = nullptr;
    return false;
  }
  return true;
}

bool t_Script::Import(const std::string& path, std::string& error) {
  // Interface 7 and later take UTF-8 file names when told so; older ones
  // take the system's code page.
  const bool utf8 = api_.check_version(env_, 7) == 0;
  std::string name = path;
  if (!utf8 && !avs::LegacyScriptPath(path, name)) {
    error = "cannot open the script " + path + ": this AviSynth takes no file names with these characters";
    return false;
  }
  avs::t_Value args[2]{};
  args[0].type = 's';
  // Points into name, which therefore has to live until invoke returns.
  args[0].d.string = name.c_str();
  args[1].type = 'b';
  args[1].d.boolean = 1;
  // A null name marks a positional argument: the path goes by position and the flag as utf8=true.
  // Older versions get an array of one, so the flag is not passed.
  const char* names[2] = {nullptr, "utf8"};
  avs::t_Value array{};
  array.type = 'a';
  array.array_size = utf8 ? 2 : 1;
  array.d.array = args;
  avs::t_Value result = api_.invoke(env_, "Import", array, utf8 ? names : nullptr);
  if (result.type == 'e') {
    // The text is copied before release_value, which may free the string.
    error = OneLine(result.d.string);
    api_.release_value(result);
    return false;
  }
  if (result.type != 'c') {
    error = "the script " + path + " returns " + ValueKind(result.type) + ", not a clip";
    api_.release_value(result);
    return false;
  }
  // take_clip gives a reference of its own, so the value can be released right after. If the clip
  // then reports an error, clip_ stays set and the destructor releases it.
  clip_ = api_.take_clip(result, env_);
  api_.release_value(result);
  if (const char* failed = clip_ ? api_.clip_get_error(clip_) : "no clip") {
    error = "the script " + path + ": " + OneLine(failed);
    return false;
  }
  return true;
}

bool t_Script::Frame(int n, t_ScriptPlanes& planes, std::string& error) {
  // The previous frame goes first, so the planes handed out by the last call are invalid from here
  // on, even if this call fails.
  ReleaseFrame();
  const t_ScriptFormat format = ScriptPixelFormat(info_.pixel_type);
  if (format.av_format < 0) {
    error = "the script " + name_ + " gives pictures of a kind the encoder does not take (" +
            ScriptPixelTypeName(info_.pixel_type) + "); add ConvertBits(16) to the script";
    return false;
  }
  frame_ = api_.get_frame(clip_, n);
  if (!frame_) {
    error = "the script " + name_ + " failed at frame " + std::to_string(n) + ": " +
            OneLine(api_.clip_get_error(clip_));
    return false;
  }
  planes = t_ScriptPlanes();
  for (int i = 0; i < format.plane_count; ++i) {
    const uint8_t* data = api_.get_read_ptr_p(frame_, format.planes[i]);
    int pitch = api_.get_pitch_p(frame_, format.planes[i]);
    if (!data) {
      error = "the script " + name_ + " gave frame " + std::to_string(n) + " without its pictures";
      return false;
    }
    // Moves to the last stored row and walks backwards, so the caller sees the top row first. With
    // height 480 and pitch 1920, data advances 479 * 1920 = 919680 bytes and the pitch becomes
    // -1920. The cast makes the product as wide as a pointer.
    if (format.bottom_up) {
      const int height = api_.get_height_p(frame_, format.planes[i]);
      data += static_cast<ptrdiff_t>(height - 1) * pitch;
      pitch = -pitch;
    }
    planes.data[i] = data;
    planes.pitch[i] = pitch;
  }
  planes.count = format.plane_count;
  return true;
}

int t_Script::BytesPerSample() const {
  switch (info_.sample_type) {
    case avs::kSampleInt8: return 1;
    case avs::kSampleInt16: return 2;
    case avs::kSampleInt24: return 3;
    // Covers 32-bit integers and floats, both 4 bytes.
    default: return 4;
  }
}

// start and count are in samples per channel, so buffer needs count * channels * BytesPerSample()
// bytes: 1024 samples of 16-bit stereo take 4096. get_audio returns 0 on success.
bool t_Script::Audio(void* buffer, int64_t start, int64_t count, std::string& error) {
  if (api_.get_audio(clip_, buffer, start, count) == 0) return true;
  error = "the script " + name_ + " failed to give its sound at sample " + std::to_string(start) + ": " +
          OneLine(api_.clip_get_error(clip_));
  return false;
}

}  // namespace mox::toolset
