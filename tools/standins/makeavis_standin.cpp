// Stand-in for makeAVIS.exe. " -i SCRIPT -v AVI -s N" writes a small AVI file
// with only headers, the way the script wrapper's file looks to the source
// probe: a 64x48 video stream at 25 frames per second with the compression
// code "AVIS", and a 48 kHz 16-bit stereo PCM audio stream.
// " -i SCRIPT -a WAV -p" writes a WAV file of 0.1 s of silence in that
// format. The script must exist.
#include <cstring>

#include "tools/standins/standin.h"

namespace mox::standin {
const wchar_t* const kToolName = L"makeAVIS";
}

using namespace mox::standin;

namespace {

void U16(std::string& out, uint32_t v) { out += static_cast<char>(v & 0xFF); out += static_cast<char>((v >> 8) & 0xFF); }
void U32(std::string& out, uint32_t v) { U16(out, v & 0xFFFF); U16(out, v >> 16); }

// A chunk: four-character code, little-endian size, data (padded to even).
std::string Chunk(const char* id, const std::string& data) {
  std::string out(id, 4);
  U32(out, static_cast<uint32_t>(data.size()));
  out += data;
  if (data.size() & 1) out += '\0';
  return out;
}
std::string List(const char* id, const char* type, const std::string& content) {
  return Chunk(id, std::string(type, 4) + content);
}

const uint32_t kWidth = 64, kHeight = 48, kRate = 25, kSampleRate = 48000, kChannels = 2, kBits = 16;

std::string WaveFormat() {
  std::string f;
  U16(f, 1);  // PCM
  U16(f, kChannels);
  U32(f, kSampleRate);
  U32(f, kSampleRate * kChannels * kBits / 8);
  U16(f, kChannels * kBits / 8);
  U16(f, kBits);
  return f;
}

std::string StreamHeader(const char* type, const char* handler, uint32_t scale, uint32_t rate,
                         uint16_t right, uint16_t bottom) {
  std::string h(type, 4);
  h += std::string(handler, 4);
  U32(h, 0);  // flags
  U32(h, 0);  // priority, language
  U32(h, 0);  // initial frames
  U32(h, scale);
  U32(h, rate);
  U32(h, 0);    // start
  U32(h, 100);  // length
  U32(h, 0);    // suggested buffer size
  U32(h, 0xFFFFFFFF);  // quality
  U32(h, 0);    // sample size
  U16(h, 0); U16(h, 0); U16(h, right); U16(h, bottom);
  return h;
}

std::string WrapperAvi() {
  std::string main_header;
  U32(main_header, 1000000 / kRate);
  for (int i = 0; i < 3; ++i) U32(main_header, 0);
  U32(main_header, 100);  // frames
  U32(main_header, 0);
  U32(main_header, 2);    // streams
  U32(main_header, 0);
  U32(main_header, kWidth);
  U32(main_header, kHeight);
  for (int i = 0; i < 4; ++i) U32(main_header, 0);

  std::string bitmap;
  U32(bitmap, 40);
  U32(bitmap, kWidth);
  U32(bitmap, kHeight);
  U16(bitmap, 1);
  U16(bitmap, 24);
  bitmap += "AVIS";
  for (int i = 0; i < 5; ++i) U32(bitmap, 0);

  const std::string video = List("LIST", "strl",
      Chunk("strh", StreamHeader("vids", "AVIS", 1, kRate, kWidth, kHeight)) + Chunk("strf", bitmap));
  const std::string audio = List("LIST", "strl",
      Chunk("strh", StreamHeader("auds", "\0\0\0\0", 1, kSampleRate, 0, 0)) + Chunk("strf", WaveFormat()));
  const std::string header = List("LIST", "hdrl", Chunk("avih", main_header) + video + audio);
  return List("RIFF", "AVI ", header + List("LIST", "movi", std::string()));
}

std::string SilentWav() {
  const std::string data(kSampleRate / 10 * kChannels * kBits / 8, '\0');
  return List("RIFF", "WAVE", Chunk("fmt ", WaveFormat()) + Chunk("data", data));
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
