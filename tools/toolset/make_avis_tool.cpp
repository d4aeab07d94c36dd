// SPDX-License-Identifier: GPL-2.0-or-later
// makeAVIS.exe: an AviSynth script, read through the user's AviSynth, made
// into what the pipeline needs of it.
//   -i SCRIPT -v AVI [-s N]  the wrapper: an AVI file of headers only whose
//                            video stream has the compression code "AVIS"
//                            and the script's size, frame rate and frame
//                            count, and, when the script has sound, an audio
//                            stream in the format -a writes. The encoder
//                            reads the script itself; the wrapper tells the
//                            source probe what it holds. N is accepted and
//                            changes nothing.
//   -i SCRIPT -a WAV [-p]    the script's sound as a WAV file: PCM of 8, 16,
//                            24 or 32 bits or 32-bit float, as the script
//                            gives it, in the extensible format (with the
//                            channel mask) beyond two channels or 16 bits.
// Both are written beside their destination and renamed into place when
// complete.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/toolset/avs_script.h"
#include "tools/toolset/files.h"
#include "tools/toolset/messages.h"
#include "tools/toolset/tools.h"

namespace mox::toolset {

namespace {

std::string U16(uint32_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string U32(uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }
std::string Chunk(const char* id, const std::string& data) {
  std::string chunk = std::string(id, 4) + U32(static_cast<uint32_t>(data.size())) + data;
  if (data.size() & 1) chunk += '\0';
  return chunk;
}
std::string List(const char* id, const char* type, const std::string& content) {
  return std::string(id, 4) + U32(static_cast<uint32_t>(content.size() + 4)) + std::string(type, 4) + content;
}

// The channel mask: the script's own when it has one, else the usual layout
// for its channel count (5.1 for six channels).
uint32_t ChannelMask(const avs::t_VideoInfo& info) {
  if (info.image_type & avs::kHasChannelMask) {
    const uint32_t mask = (static_cast<uint32_t>(info.image_type) >> avs::kChannelMaskShift) & avs::kChannelMaskBits;
    if (mask != 0) return mask;
  }
  static const uint32_t usual[] = {0, 0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x13F, 0x63F};
  return info.nchannels > 0 && info.nchannels <= 8 ? usual[info.nchannels] : 0;
}

// The WAV format record of the script's sound (the "fmt " chunk's data).
std::string WavFormat(const avs::t_VideoInfo& info, int bytes) {
  const bool is_float = info.sample_type == avs::kSampleFloat;
  const uint32_t channels = static_cast<uint32_t>(info.nchannels);
  const uint32_t block = channels * static_cast<uint32_t>(bytes);
  const uint32_t rate = static_cast<uint32_t>(info.audio_samples_per_second);
  const bool extensible = channels > 2 || bytes > 2;
  std::string format = U16(extensible ? 0xFFFE : is_float ? 3 : 1) + U16(channels) + U32(rate) + U32(rate * block) +
                       U16(block) + U16(static_cast<uint32_t>(bytes * 8));
  if (!extensible) return format;
  // Valid bits, channel mask, and the sub-format GUID of PCM (1) or float (3).
  format += U16(22) + U16(static_cast<uint32_t>(bytes * 8)) + U32(ChannelMask(info));
  format += U32(is_float ? 3 : 1) + U16(0x0000) + U16(0x0010) +
            std::string("\x80\x00\x00\xAA\x00\x38\x9B\x71", 8);
  return format;
}

bool HasAudio(const avs::t_VideoInfo& info) {
  return info.audio_samples_per_second > 0 && info.nchannels > 0 && info.num_audio_samples > 0;
}

bool WriteWhole(const std::string& destination, const char* suffix, const std::string& bytes) {
  t_TempFile temp(destination, suffix);
  if (temp.path().empty()) {
    Complain(temp.error());
    return false;
  }
  std::string error;
  t_File file = OpenFile(temp.path(), "wb", error);
  if (file && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
    error = "cannot write " + destination + ": " + LastErrorText();
  if (file && error.empty() && !CloseFile(file, error)) error = "cannot write " + destination + ": " + error;
  if (!error.empty()) {
    Complain(error);
    return false;
  }
  return temp.Commit();
}

// The wrapper AVI: headers, and an empty media list.
int WriteWrapper(t_Script& script, const std::string& destination) {
  const avs::t_VideoInfo& info = script.info();
  const uint32_t frames = static_cast<uint32_t>(info.num_frames);
  const bool audio = HasAudio(info);
  std::string main = U32(static_cast<uint32_t>(std::min<uint64_t>(
                         uint64_t{1000000} * info.fps_denominator / info.fps_numerator, 0xFFFFFFFF))) +
                     U32(0) + U32(0) + U32(0) + U32(frames) + U32(0) +
                     U32(audio ? 2 : 1) + U32(0) + U32(static_cast<uint32_t>(info.width)) +
                     U32(static_cast<uint32_t>(info.height)) + std::string(16, '\0');
  auto stream_header = [](const char* type, const char* handler, uint32_t scale, uint32_t rate, uint32_t length,
                          uint32_t sample_size, uint32_t right, uint32_t bottom) {
    return Chunk("strh", std::string(type, 4) + std::string(handler, 4) + U32(0) + U16(0) + U16(0) + U32(0) +
                             U32(scale) + U32(rate) + U32(0) + U32(length) + U32(0) + U32(0xFFFFFFFF) +
                             U32(sample_size) + U16(0) + U16(0) + U16(std::min<uint32_t>(right, 0xFFFF)) +
                             U16(std::min<uint32_t>(bottom, 0xFFFF)));
  };
  const std::string bitmap = U32(40) + U32(static_cast<uint32_t>(info.width)) +
                             U32(static_cast<uint32_t>(info.height)) + U16(1) + U16(24) + "AVIS" +
                             U32(static_cast<uint32_t>(info.width) * static_cast<uint32_t>(info.height) * 3) +
                             U32(0) + U32(0) + U32(0) + U32(0);
  std::string streams = List("LIST", "strl",
                             stream_header("vids", "AVIS", info.fps_denominator, info.fps_numerator, frames, 0,
                                           static_cast<uint32_t>(info.width), static_cast<uint32_t>(info.height)) +
                                 Chunk("strf", bitmap));
  if (audio) {
    const int bytes = script.BytesPerSample();
    const uint32_t block = static_cast<uint32_t>(info.nchannels * bytes);
    const uint32_t length = static_cast<uint32_t>(std::min<int64_t>(info.num_audio_samples, 0xFFFFFFFF));
    streams += List("LIST", "strl",
                    stream_header("auds", "\0\0\0\0", block,
                                  static_cast<uint32_t>(info.audio_samples_per_second) * block, length, block, 0, 0) +
                        Chunk("strf", WavFormat(info, bytes)));
  }
  const std::string avi =
      List("RIFF", "AVI ", List("LIST", "hdrl", Chunk("avih", main) + streams) + List("LIST", "movi", ""));
  return WriteWhole(destination, ".avi", avi) ? 0 : kExitFailure;
}

// The sound, a stretch at a time.
int WriteSound(t_Script& script, const std::string& script_path, const std::string& destination) {
  const avs::t_VideoInfo& info = script.info();
  if (!HasAudio(info)) {
    Complain("the script " + script_path + " has no sound");
    return kExitFailure;
  }
  const int bytes = script.BytesPerSample();
  const uint64_t block = static_cast<uint64_t>(info.nchannels) * static_cast<uint64_t>(bytes);
  const uint64_t total = static_cast<uint64_t>(info.num_audio_samples);
  const std::string format = WavFormat(info, bytes);
  const uint64_t data_size = total * block;
  const uint64_t header_size = 12 + 8 + format.size() + 8;
  if (total > UINT64_MAX / block || data_size + header_size > 0xFFFFFFFFull) {
    Complain("the sound of the script is too long for a WAV file (" + std::to_string(total) + " samples of " +
             std::to_string(block) + " bytes)");
    return kExitFailure;
  }
  t_TempFile temp(destination, ".wav");
  if (temp.path().empty()) {
    Complain(temp.error());
    return kExitFailure;
  }
  std::string error;
  t_File file = OpenFile(temp.path(), "wb", error);
  if (!file) {
    Complain(error);
    return kExitFailure;
  }
  const std::string header = std::string("RIFF") + U32(static_cast<uint32_t>(data_size + header_size - 8)) + "WAVE" +
                             Chunk("fmt ", format) + "data" + U32(static_cast<uint32_t>(data_size));
  bool written = std::fwrite(header.data(), 1, header.size(), file.get()) == header.size();
  constexpr int64_t kStretch = 1 << 16;  // samples per channel at a time
  std::vector<uint8_t> buffer(static_cast<size_t>(kStretch * block));
  for (int64_t start = 0; written && start < info.num_audio_samples; start += kStretch) {
    const int64_t count = std::min(kStretch, info.num_audio_samples - start);
    if (!script.Audio(buffer.data(), start, count, error)) {
      Complain(error);
      return kExitFailure;
    }
    const size_t size = static_cast<size_t>(count) * block;
    written = std::fwrite(buffer.data(), 1, size, file.get()) == size;
  }
  if (data_size & 1 && written) written = std::fputc(0, file.get()) != EOF;
  if (!written) error = LastErrorText();
  if (!written || !CloseFile(file, error)) {
    Complain("cannot write " + destination + ": " + error);
    return kExitFailure;
  }
  return temp.Commit() ? 0 : kExitFailure;
}

}  // namespace

int RunMakeAvisTool(const t_Args& args) {
  std::string script_path, avi, wav;
  for (size_t i = 0; i < args.size(); ++i) {
    const bool has_value = i + 1 < args.size();
    if (args[i] == "-i" && has_value) script_path = args[++i];
    else if (args[i] == "-v" && has_value) avi = args[++i];
    else if (args[i] == "-a" && has_value) wav = args[++i];
    else if (args[i] == "-s" && has_value) ++i;
    else if (args[i] == "-p") continue;
    else {
      Complain("unknown or incomplete option \"" + args[i] + "\"");
      return kExitUsage;
    }
  }
  if (script_path.empty() || avi.empty() == wav.empty()) {
    Complain("usage: -i SCRIPT -v AVI [-s N], or -i SCRIPT -a WAV [-p]");
    return kExitUsage;
  }
  avs::LimitMemory();
  t_Script script;
  std::string error;
  if (!script.Open(script_path, !avi.empty(), error)) {
    Complain(error);
    return kExitFailure;
  }
  return avi.empty() ? WriteSound(script, script_path, wav) : WriteWrapper(script, avi);
}

}  // namespace mox::toolset
