// SPDX-License-Identifier: GPL-2.0-or-later
// The part of AviSynth's C interface the tool set uses, declared here rather
// than taken from AviSynth's headers: the library is the user's, loaded at
// run time (avs_library.h), and these structures and calls have kept their
// form since interface version 6 (AviSynth 2.6) on every AviSynth.
//
// Calling convention: none on 64-bit systems; __stdcall on 32-bit Windows,
// which is how the AviSynth builds users install there export the C API.
#pragma once
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define KE_AVSC_CC __stdcall
#else
#define KE_AVSC_CC
#endif

namespace mox::toolset::avs {

// The interface version asked for: 6 is the first with the per-plane frame
// calls (AviSynth 2.6). Asking an AviSynth+ for a version above its own
// crashes it on the next call, so nothing higher is ever asked for.
inline constexpr int kInterfaceVersion = 6;

struct t_Env;    // AVS_ScriptEnvironment
struct t_Clip;   // AVS_Clip
struct t_Frame;  // AVS_VideoFrame

// AVS_Value: 16 bytes on 64-bit systems, 8 on 32-bit ones.
struct t_Value {
  short type;  // 'c'lip, 'e'rror, 's'tring, 'i'nt, 'b'ool, 'a'rray, 'v'oid, ...
  short array_size;
  union {
    void* clip;
    char boolean;
    int integer;
    float floating_pt;
    const char* string;
    const t_Value* array;
    void* pointer;
  } d;
};

// AVS_VideoInfo (48 bytes everywhere).
struct t_VideoInfo {
  int width;  // 0: no video
  int height;
  unsigned fps_numerator;
  unsigned fps_denominator;
  int num_frames;
  int pixel_type;
  int audio_samples_per_second;  // 0: no audio
  int sample_type;
  int64_t num_audio_samples;  // per channel
  int nchannels;
  int image_type;  // field order, and the audio channel mask above bit 3
};
static_assert(sizeof(t_VideoInfo) == 48, "AVS_VideoInfo is 48 bytes");

// sample_type
inline constexpr int kSampleInt8 = 1, kSampleInt16 = 2, kSampleInt24 = 4, kSampleInt32 = 8, kSampleFloat = 16;
// Planes for the per-plane calls.
inline constexpr int kPlaneY = 1, kPlaneU = 2, kPlaneV = 4, kPlaneR = 32, kPlaneG = 64, kPlaneB = 128;
// image_type: the channel mask is known, and where it lies.
inline constexpr int kHasChannelMask = 1 << 3;
inline constexpr int kChannelMaskShift = 4;
inline constexpr unsigned kChannelMaskBits = 0x3FFFF;

// The functions, resolved by name.
struct t_Api {
  t_Env*(KE_AVSC_CC* create_script_environment)(int version);
  void(KE_AVSC_CC* delete_script_environment)(t_Env*);
  const char*(KE_AVSC_CC* get_error)(t_Env*);
  int(KE_AVSC_CC* check_version)(t_Env*, int version);
  t_Value(KE_AVSC_CC* invoke)(t_Env*, const char* name, t_Value args, const char** arg_names);
  void(KE_AVSC_CC* release_value)(t_Value);
  t_Clip*(KE_AVSC_CC* take_clip)(t_Value, t_Env*);
  void(KE_AVSC_CC* release_clip)(t_Clip*);
  const char*(KE_AVSC_CC* clip_get_error)(t_Clip*);
  const t_VideoInfo*(KE_AVSC_CC* get_video_info)(t_Clip*);
  t_Frame*(KE_AVSC_CC* get_frame)(t_Clip*, int n);
  void(KE_AVSC_CC* release_video_frame)(t_Frame*);
  int(KE_AVSC_CC* get_pitch_p)(const t_Frame*, int plane);
  int(KE_AVSC_CC* get_row_size_p)(const t_Frame*, int plane);
  int(KE_AVSC_CC* get_height_p)(const t_Frame*, int plane);
  const uint8_t*(KE_AVSC_CC* get_read_ptr_p)(const t_Frame*, int plane);
  int(KE_AVSC_CC* get_audio)(t_Clip*, void* buffer, int64_t start, int64_t count);
};

}  // namespace mox::toolset::avs
