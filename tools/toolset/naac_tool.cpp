// naac.exe: the AAC encoder's command line, encoded with ffmpeg's own AAC
// encoder (AAC-LC) into an MP4 file.
//   -q Q         a bitrate from the quality (QualityToBitrate) and the WAV
//                file's channel count, given to ffmpeg as -b:a
//   -br/-cbr N   -b:a N (ffmpeg's encoder has one rate mode for both)
//   -he, -hev2   accepted; ffmpeg's encoder has no HE-AAC, so AAC-LC is made
//   -2pass       accepted; the encoder works in one pass
//   -ignorelength  ffmpeg's WAV reader ignores the header's data length
// The result is written beside the destination and renamed onto it.
#include <cstdint>
#include <fstream>

#include "tools/toolset/child.h"
#include "tools/toolset/files.h"
#include "tools/toolset/naac_options.h"
#include "tools/toolset/tools.h"

namespace mox::toolset {

namespace {

uint32_t Le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The channel count from the "fmt " chunk of a RIFF WAVE file, or 0.
unsigned WavChannels(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  unsigned char head[12];
  if (!file.read(reinterpret_cast<char*>(head), 12)) return 0;
  if (std::string(reinterpret_cast<char*>(head), 4) != "RIFF" ||
      std::string(reinterpret_cast<char*>(head) + 8, 4) != "WAVE")
    return 0;
  for (int chunks = 0; chunks < 64; ++chunks) {
    unsigned char chunk[12];
    if (!file.read(reinterpret_cast<char*>(chunk), 8)) return 0;
    const uint32_t size = Le32(chunk + 4);
    if (std::string(reinterpret_cast<char*>(chunk), 4) == "fmt ") {
      // The 16-bit format tag, then the 16-bit channel count.
      if (size < 4 || !file.read(reinterpret_cast<char*>(chunk + 8), 4)) return 0;
      return chunk[10] | (chunk[11] << 8);
    }
    file.seekg(static_cast<std::streamoff>(size) + (size & 1), std::ios::cur);
  }
  return 0;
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
    Complain("ffmpeg's AAC encoder makes no HE-AAC; writing AAC-LC");

  const uint32_t bitrate =
      options.use_quality ? QualityToBitrate(options.quality, WavChannels(options.input)) : options.bitrate;

  t_TempFile temp(options.output, ".mp4");
  if (temp.path().empty()) {
    Complain(temp.error());
    return kExitFailure;
  }
  t_Args argv = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
  if (options.ignore_length) argv.insert(argv.end(), {"-ignore_length", "1"});
  argv.insert(argv.end(), {"-i", FfmpegPath(options.input), "-map", "0:a:0", "-c:a", "aac", "-b:a",
                           std::to_string(bitrate), "-f", "mp4", FfmpegPath(temp.path())});
  const int encoded = RunProgram(argv, "ffmpeg");
  if (encoded != 0) return encoded;
  return temp.CommitMp4() ? 0 : kExitFailure;
}

}  // namespace mox::toolset
