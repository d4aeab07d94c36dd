// SPDX-License-Identifier: GPL-2.0-or-later
// naac.exe on the sample formats of the WAV files it is given: 24-bit PCM
// with the plain 16-byte format (what the WAV extractor writes, also for a
// stream that describes itself with the extensible format) and with the
// extensible format (what other writers make). The AAC result must carry the
// tone of the source: its length, its channels and its pitch.
#include <cmath>
#include <cstdint>

#include "tests/toolset/support.h"

namespace mox::toolset::test {
namespace {

constexpr int kRate = 48000;
constexpr double kTone = 440.0;
constexpr double kSeconds = 0.5;

std::string Le(uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
  return out;
}

class t_NaacFormatsTest : public t_ToolsetTest {
 protected:
  // A 24-bit PCM WAV file with the plain 16-byte format (tag 1) around the
  // samples ffmpeg writes raw.
  void MakePlainWav(const std::string& path, int channels, int rate) {
    const int bits = 24;
    const std::string raw = Path("samples.raw");
    Ffmpeg({"-f", "lavfi", "-i", Sine(rate), "-t", std::to_string(kSeconds), "-ac", std::to_string(channels), "-f",
            "s24le", "file:" + raw});
    const std::string data = ReadFile(raw);
    remove(raw.c_str());
    const uint32_t block = static_cast<uint32_t>(channels * bits / 8);
    WriteFile(path, "RIFF" + Le(static_cast<uint32_t>(data.size() + 36), 4) + "WAVEfmt " + Le(16, 4) + Le(1, 2) +
                        Le(static_cast<uint32_t>(channels), 2) + Le(static_cast<uint32_t>(rate), 4) +
                        Le(static_cast<uint32_t>(rate) * block, 4) + Le(block, 2) + Le(static_cast<uint32_t>(bits), 2) +
                        "data" + Le(static_cast<uint32_t>(data.size()), 4) + data);
  }

  // A WAV file as ffmpeg's own writer makes it (extensible format for more
  // than 16 bits or more than two channels).
  void MakeFfmpegWav(const std::string& path, const std::string& codec, int channels, int rate) {
    Ffmpeg({"-f", "lavfi", "-i", Sine(rate), "-t", std::to_string(kSeconds), "-ac", std::to_string(channels), "-c:a",
            codec, "-f", "wav", "file:" + path});
  }

  // The share of the decoded sound's power (all channels mixed to one) that
  // lies at the source's tone: near 1 for the tone, near 0 for silence or
  // for samples read in the wrong layout.
  double ToneShare(const std::string& mp4) {
    const std::string raw = Path("decoded.raw");
    Ffmpeg({"-i", "file:" + mp4, "-ac", "1", "-ar", std::to_string(kRate), "-f", "s16le", "file:" + raw});
    const std::string bytes = ReadFile(raw);
    remove(raw.c_str());
    // Goertzel's filter at the tone, over the whole decoded sound.
    const double coefficient = 2 * std::cos(2 * M_PI * kTone / kRate);
    double s1 = 0, s2 = 0, energy = 0;
    const size_t count = bytes.size() / 2;
    for (size_t i = 0; i < count; ++i) {
      const double x = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                            static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
      const double s = x + coefficient * s1 - s2;
      s2 = s1;
      s1 = s;
      energy += x * x;
    }
    if (count == 0 || energy == 0) return 0;
    const double tone = s1 * s1 + s2 * s2 - coefficient * s1 * s2;  // |X(k)|^2
    return 2 * tone / (static_cast<double>(count) * energy);
  }

  static std::string Sine(int rate) {
    return "sine=frequency=" + std::to_string(static_cast<int>(kTone)) + ":sample_rate=" + std::to_string(rate);
  }
};

TEST_F(t_NaacFormatsTest, TwentyFourBitPcmIsEncoded) {
  struct t_Case {
    const char* name;
    bool plain;  // the plain format; otherwise ffmpeg's extensible one
    int channels;
    int rate;
  } cases[] = {
      {"plain, mono, 48 kHz", true, 1, 48000},
      {"plain, stereo, 44.1 kHz", true, 2, 44100},
      {"plain, 5.1, 48 kHz", true, 6, 48000},
      {"extensible, stereo, 48 kHz", false, 2, 48000},
      {"extensible, 5.1, 96 kHz", false, 6, 96000},
  };
  for (const t_Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.plain) MakePlainWav(Path("a.wav"), c.channels, c.rate);
    else MakeFfmpegWav(Path("a.wav"), "pcm_s24le", c.channels, c.rate);
    ASSERT_EQ(ProbeValue(Path("a.wav"), "stream=codec_name,bits_per_sample", "a:0"), "pcm_s24le\n24");
    const t_RunResult result = RunTool(Tool("naac.exe"), {"-q", "0.5", "-if", Path("a.wav"), "-of", Path("a.mp4")});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ProbeValue(Path("a.mp4"), "stream=codec_name,sample_rate,channels", "a:0"),
              "aac\n" + std::to_string(c.rate) + "\n" + std::to_string(c.channels));
    EXPECT_NEAR(std::stod(ProbeValue(Path("a.mp4"), "stream=duration", "a:0")), kSeconds, 0.03);
    EXPECT_GT(ToneShare(Path("a.mp4")), 0.9);
    remove(Path("a.mp4").c_str());
  }
}

}  // namespace
}  // namespace mox::toolset::test
