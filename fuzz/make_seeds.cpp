// SPDX-License-Identifier: GPL-2.0-or-later
// Writes a small seed corpus for the fuzzers into the folder it is given:
// AVI files of the shapes the tests build by hand, and tiny clips whose
// pictures decode (uncompressed, and Ut Video's 10-bit formats).
#include <cstdio>
#include <string>

#include "tests/support/avi_builder.h"
#include "tests/support/utvideo10.h"

using namespace ke_riff;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string folder = argv[1];
  const std::string video = VideoStream("", 64, 48);
  const std::string pcm = AudioStream(1, 2, 48000, 16, 4);
  const std::string hdrl = List("LIST", "hdrl", Avih(64, 48) + video + pcm);
  const std::string movi = List("LIST", "movi", Chunk("00dc", std::string(30, 'v')) + Chunk("01wb", "11112222") +
                                                    List("LIST", "rec ", Chunk("01wb", "abc")));
  ke_test::t_AviShape small_raw;
  small_raw.width = 8;
  small_raw.height = 6;
  small_raw.audio = true;
  const std::string seeds[] = {
      List("RIFF", "AVI ", hdrl + movi + Chunk("idx1", std::string(16, 'i'))),
      List("RIFF", "AVI ", List("LIST", "hdrl", Avih(64, 48) + VideoStream("HFYU", 64, 48) +
                                                    AudioStream(1, 2, 48000, 24, 4) + pcm) + movi) +
          List("RIFF", "AVIX", List("LIST", "movi", Chunk("02wb", "3333"))),
      List("RIFF", "AVI ", List("LIST", "hdrl", Avih(0, 0) + ExtensibleStream(3, 1, 44100, 32, 1) +
                                                    VideoStream("ULY0", 64, 48)) + movi),
      Wav(WavFormat(1, 2, 48000, 16), "1234"),
      ke_test::MakeAvi(small_raw),
      ke_test::MakeUtVideo10Clip("UQY2", 16, 8, 2).avi,
      ke_test::MakeUtVideo10Clip("UQRA", 8, 8, 1).avi,
  };
  int n = 0;
  for (const std::string& seed : seeds) {
    const std::string path = folder + "/seed" + std::to_string(n++) + ".avi";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 1;
    std::fwrite(seed.data(), 1, seed.size(), file);
    std::fclose(file);
  }
  return 0;
}
