// SPDX-License-Identifier: GPL-2.0-or-later
// The extractor program on small files written by ffmpeg.
#include "tests/wav_extractor/media_support.h"

namespace {

// Has ffmpeg write short AVI files in several video and audio codecs and checks the extractor's
// output on each against ffmpeg's own copy of the stream. The argument lists are assembled from
// pieces: the picture input, one or two sine inputs, then the codec options. CheckAgainstFfmpeg
// does the running and comparing for each row.
const std::vector<std::string> kPicture = {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1"};
std::vector<std::string> Sine(int frequency) {
  return {"-f", "lavfi", "-i", "sine=frequency=" + std::to_string(frequency) + ":duration=1"};
}
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(ExtractorOnFfmpegFiles, DataEqualsFfmpegCopy) {
  if (!ke_test::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not available";
  // By default ffmpeg keeps a single audio stream, so both tones are mapped explicitly. Input 0 is
  // the picture; 1 and 2 are the Sine inputs in the order Join gets them.
  const std::vector<std::string> two_audio = {"-map", "0:v", "-map", "1:a", "-map", "2:a"};
  // The last two fields must describe the stream the extractor ends up with: where 64-bit float
  // comes first and no argument is given, that is audio stream 1 in s24le.
  const ke_media::t_Fixture fixtures[] = {
      {"uncompressed, PCM 16-bit",
       Join({kPicture, Sine(440), {"-c:v", "rawvideo", "-pix_fmt", "bgr24", "-c:a", "pcm_s16le"}}), {}, 0, "s16le"},
      {"HuffYUV, float",
       Join({kPicture, Sine(440), {"-c:v", "huffyuv", "-c:a", "pcm_f32le"}}), {}, 0, "f32le"},
      {"Ut Video, stereo 16-bit at 48 kHz",
       Join({kPicture, Sine(440), {"-c:v", "utvideo", "-c:a", "pcm_s16le", "-ac", "2", "-ar", "48000"}}), {}, 0,
       "s16le"},
      {"second audio stream chosen",
       Join({kPicture, Sine(440), Sine(1000), two_audio, {"-c:v", "huffyuv", "-c:a:0", "pcm_s16le", "-c:a:1",
                                                          "pcm_u8"}}),
       {"1"}, 1, "u8"},
      {"PCM 24-bit, mono", Join({kPicture, Sine(440), {"-c:v", "huffyuv", "-c:a", "pcm_s24le"}}), {}, 0, "s24le"},
      {"PCM 24-bit, stereo at 48 kHz",
       Join({kPicture, Sine(440), {"-c:v", "utvideo", "-c:a", "pcm_s24le", "-ac", "2", "-ar", "48000"}}), {}, 0,
       "s24le"},
      {"64-bit float first stream passed over",
       Join({kPicture, Sine(440), Sine(1000), two_audio, {"-c:v", "utvideo", "-c:a:0", "pcm_f64le", "-c:a:1",
                                                          "pcm_s24le"}}),
       {}, 1, "s24le"},
      {"PCM 32-bit", Join({kPicture, Sine(440), {"-c:v", "huffyuv", "-c:a", "pcm_s32le"}}), {}, 0, "s32le"},
  };
  for (const auto& fixture : fixtures) {
    SCOPED_TRACE(fixture.name);
    // One folder per row: the file names inside are fixed, and a leftover out.wav could hide a
    // failed run.
    ke_test::t_TempFolder folder;
    ke_media::CheckAgainstFfmpeg(folder, fixture);
  }
}

}  // namespace
