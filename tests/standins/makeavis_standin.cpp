// SPDX-License-Identifier: GPL-2.0-or-later
// Stand-in for makeAVIS.exe. " -i SCRIPT -v AVI -s N" writes a small AVI file
// with only headers, the way the script wrapper's file looks to the source
// probe: a 64x48 video stream at 25 frames per second with the compression
// code "AVIS", and a 48 kHz 16-bit stereo PCM audio stream.
// " -i SCRIPT -a WAV -p" writes a WAV file of 0.1 s of silence in that
// format. The script must exist.
#include "tests/standins/standin.h"
#include "tests/support/avi_builder.h"

namespace mox::standin {
const wchar_t* const kToolName = L"makeAVIS";
}

using namespace mox::standin;

namespace {

using namespace ke_riff;

const uint32_t kWidth = 64, kHeight = 48, kRate = 25, kSampleRate = 48000, kChannels = 2, kBits = 16;
const uint32_t kFrames = 100;

// Both stream headers promise 100 frames (or samples) and say nothing of
// their quality.
t_StreamHeader StreamHeader(const char* type, const char* handler, uint32_t rate, uint16_t right,
                            uint16_t bottom) {
  t_StreamHeader h;
  h.type = type;
  h.handler = handler;
  h.scale = 1;
  h.rate = rate;
  h.length = kFrames;
  h.quality = 0xFFFFFFFF;
  h.right = right;
  h.bottom = bottom;
  return h;
}

std::string WrapperAvi() {
  t_MainHeader main;
  main.micro_sec_per_frame = 1000000 / kRate;
  main.total_frames = kFrames;
  main.streams = 2;
  main.width = kWidth;
  main.height = kHeight;
  const std::string video = List("LIST", "strl", Strh(StreamHeader("vids", "AVIS", kRate, kWidth, kHeight)) +
                                                     StrfVideo("AVIS", kWidth, kHeight));
  const std::string audio = List("LIST", "strl", Strh(StreamHeader("auds", "", kSampleRate, 0, 0)) +
                                                     Chunk("strf", WavFormat(1, kChannels, kSampleRate, kBits)));
  const std::string header = List("LIST", "hdrl", Avih(main) + video + audio);
  return List("RIFF", "AVI ", header + List("LIST", "movi", std::string()));
}

std::string SilentWav() {
  const std::string samples(kSampleRate / 10 * kChannels * kBits / 8, '\0');
  return Wav(WavFormat(1, kChannels, kSampleRate, kBits), samples);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int fail = Start();
  const t_Args args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::wstring script, avi, wav;
  for (size_t i = 0; i < args.size(); ++i) {
    const bool has_value = i + 1 < args.size();
    if (args[i] == L"-i" && has_value) script = args[++i];
    else if (args[i] == L"-v" && has_value) avi = args[++i];
    else if (args[i] == L"-a" && has_value) wav = args[++i];
    else if (args[i] == L"-s" && has_value) ++i;
    else if (args[i] == L"-p") continue;
    else {
      Complain(L"unknown or incomplete option \"" + args[i] + L"\"");
      return 2;
    }
  }
  if (script.empty() || avi.empty() == wav.empty()) {
    Complain(L"usage: -i SCRIPT -v AVI [-s N], or -i SCRIPT -a WAV [-p]");
    return 2;
  }
  if (fail >= 0) return fail;
  if (!FileExists(script)) {
    Complain(L"cannot open the script " + script);
    return 1;
  }
  return WriteWholeFile(avi.empty() ? wav : avi, avi.empty() ? SilentWav() : WrapperAvi()) ? 0 : 1;
}
