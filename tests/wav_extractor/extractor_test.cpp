// SPDX-License-Identifier: GPL-2.0-or-later
// The WAV extractor on AVI files built byte by byte, run in-process through
// the same Run as the program.
#include "tools/wav_extractor/extractor.h"

#include <gtest/gtest.h>

#include <optional>

#include "sys/paths.h"
#include "tests/support/avi_builder.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace ke_riff;

// The complete file the extractor must write, 44 header bytes and then the data. `format` must be
// 16 bytes long, because the size in front of it is fixed. The RIFF size leaves out the first 8
// bytes: 12 bytes of data give 48 there, 12 in the data header and a file of 56 bytes. Data of odd
// length gets no pad byte.
std::string Wav(const std::string& format, const std::string& data) {
  return "RIFF" + U32(static_cast<uint32_t>(data.size() + 36)) + "WAVEfmt " + U32(16) + format + "data" +
         U32(static_cast<uint32_t>(data.size())) + data;
}

// Streams are numbered from 0 in the order they stand in `streams`, and the chunk ids in `movi`
// must agree: behind one video stream the first audio stream is "01wb". `after` lands inside the
// RIFF list, behind the media data; a further RIFF part is appended to the result instead.
std::string Avi(const std::string& streams, const std::string& movi, const std::string& after = "") {
  return List("RIFF", "AVI ", List("LIST", "hdrl", Avih(64, 48) + streams) + List("LIST", "movi", movi) + after);
}

const std::string kVideo = VideoStream("", 64, 48);
// The cases put other amounts of data in the file than this header announces, so a length taken
// from the header would show.
const std::string kPcm16 = AudioStream(1, 2, 48000, 16, 3);  // announces 3 samples, 12 bytes
const std::string kFormat16 = WavFormat(1, 2, 48000, 16);

// The table fills this by position, so a new field belongs at the end or in every row. Exit code 0
// without a WAV is a valid pair: a source with no audio the extractor can copy is not an error.
struct Case {
  const char* name;
  std::string avi;
  // Left empty, the first audio stream of a usable format is expected. A number counts audio
  // streams only, from 0.
  std::vector<std::wstring> stream;  // the optional first argument
  uint32_t exit_code;
  std::optional<std::string> wav;    // nothing: no output file
};

std::vector<Case> Cases() {
  const std::string frames = Chunk("00dc", std::string(10, 'v'));
  std::string many_streams;
  // A hundred video streams push the audio to number 100, which the two digits of a chunk id
  // cannot express.
  for (int i = 0; i < 100; ++i) many_streams += kVideo;
  std::string deep = Chunk("01wb", "ab");
  // Wraps the chunk from the inside out, 40 lists deep. The case puts this in the header list
  // ahead of the streams, so the nesting is met before any stream is known.
  for (int i = 0; i < 40; ++i) deep = List("LIST", "rec ", deep);
  // A second top-level RIFF part. Its audio must follow that of the first part without a gap:
  // "1111" and "3333" become "11113333".
  const std::string audio_in_avix =
      List("RIFF", "AVIX", List("LIST", "movi", Chunk("00dc", "vv") + Chunk("01wb", "3333")));
  // In the row with the overrun list, the RIFF size of 10 leaves 6 bytes after "AVI ", fewer than
  // the 8 of a chunk header. The last row claims 100 bytes where 5 are present, and expects an
  // error although that chunk holds no audio.
  return {
      {"video then audio", Avi(kVideo + kPcm16, frames + Chunk("01wb", "11112222") + frames + Chunk("01wb", "3333")),
       {}, 0, Wav(kFormat16, "111122223333")},
      {"letter case of ids does not matter",
       List("riff", "avi ", List("list", "hdrl", kVideo + kPcm16) +
                                List("list", "movi", Chunk("01WB", "1111") + Chunk("01wb", "2222"))),
       {}, 0, Wav(kFormat16, "11112222")},
      {"rec lists and the index", Avi(kVideo + kPcm16,
           List("LIST", "rec ", frames + Chunk("01wb", "1111")) + List("LIST", "REC ", Chunk("01wb", "2222")),
           Chunk("idx1", "01wb" + U32(16) + U32(4) + U32(4) + "01wb" + U32(16) + U32(40) + U32(4))),
       {}, 0, Wav(kFormat16, "11112222")},
      {"odd-sized chunks skip their pad byte",
       Avi(kVideo + AudioStream(1, 1, 8000, 8, 5), Chunk("01wb", "abc") + Chunk("JUNK", "x") + Chunk("01wb", "de")),
       {}, 0, Wav(WavFormat(1, 1, 8000, 8), "abcde")},
      {"sizes follow the data, not the stream header",
       Avi(kVideo + AudioStream(1, 2, 48000, 16, 1000), Chunk("01wb", "1111")), {}, 0, Wav(kFormat16, "1111")},
      {"float audio", Avi(AudioStream(3, 1, 44100, 32, 1), Chunk("00wb", "ffff")), {}, 0,
       Wav(WavFormat(3, 1, 44100, 32), "ffff")},
      {"extensible float", Avi(kVideo + ExtensibleStream(3, 2, 44100, 32, 1), Chunk("01wb", "ffffFFFF")), {}, 0,
       Wav(WavFormat(3, 2, 44100, 32), "ffffFFFF")},
      {"extensible of another kind is passed over",
       Avi(ExtensibleStream(0x55, 2, 44100, 32, 1) + kPcm16, Chunk("00wb", "mp3!") + Chunk("01wb", "1616")), {}, 0,
       Wav(kFormat16, "1616")},
      {"second audio stream by argument",
       Avi(kVideo + kPcm16 + AudioStream(1, 1, 8000, 8, 2), Chunk("01wb", "1111") + Chunk("02wb", "22")), {L"1"}, 0,
       Wav(WavFormat(1, 1, 8000, 8), "22")},
      {"24-bit PCM", Avi(kVideo + AudioStream(1, 2, 48000, 24, 2), Chunk("01wb", "242424") + Chunk("01wb", "BBBBBB")),
       {}, 0, Wav(WavFormat(1, 2, 48000, 24), "242424BBBBBB")},
      {"extensible 24-bit PCM, mono", Avi(kVideo + ExtensibleStream(1, 1, 96000, 24, 1), Chunk("01wb", "abc")), {},
       0, Wav(WavFormat(1, 1, 96000, 24), "abc")},
      {"24-bit float first stream is passed over",
       Avi(kVideo + AudioStream(3, 2, 48000, 24, 1) + kPcm16, Chunk("01wb", "242424") + Chunk("02wb", "1616")), {},
       0, Wav(kFormat16, "1616")},
      {"extensible 24-bit float is passed over",
       Avi(kVideo + ExtensibleStream(3, 2, 48000, 24, 1) + kPcm16, Chunk("01wb", "242424") + Chunk("02wb", "1616")),
       {}, 0, Wav(kFormat16, "1616")},
      {"20-bit PCM is passed over",
       Avi(kVideo + AudioStream(1, 2, 48000, 20, 1) + kPcm16, Chunk("01wb", "20202") + Chunk("02wb", "1616")), {},
       0, Wav(kFormat16, "1616")},
      {"data in the AVIX part", Avi(kVideo + kPcm16, Chunk("01wb", "1111")) + audio_in_avix, {}, 0,
       Wav(kFormat16, "11113333")},
      {"no audio", Avi(kVideo, frames), {}, 0, std::nullopt},
      {"compressed audio", Avi(kVideo + AudioStream(85, 2, 48000, 16, 3), Chunk("01wb", "mp3!")), {}, 0,
       std::nullopt},
      {"64-bit float only", Avi(kVideo + AudioStream(3, 2, 48000, 64, 1), Chunk("01wb", "6464646464646464")), {}, 0,
       std::nullopt},
      {"64-byte stream header", Avi(List("LIST", "strl", Strh([] { t_StreamHeader h; h.size = 64; return h; }())),
                                    frames), {}, 13, std::nullopt},
      {"a WAVE file", List("RIFF", "WAVE", Chunk("fmt ", kFormat16) + Chunk("data", "1234")), {}, 13, std::nullopt},
      {"more than 99 streams before the audio", Avi(many_streams + kPcm16, frames), {}, 13, std::nullopt},
      {"lists nested without end", Avi(deep + kVideo + kPcm16, frames), {}, 13, std::nullopt},
      {"a list whose chunks overrun it",
       Code("RIFF") + U32(10) + "AVI " + Chunk("JUNK", "j"), {}, 9,
       std::nullopt},
      {"last chunk longer than the file, skipped", Avi(kVideo, frames) + Code("JUNK") + U32(100) + "short", {}, 9,
       std::nullopt},
  };
}

// GoogleTest builds a new fixture object for each test, so each has its own folder and may reuse
// names such as clip.avi.
class ExtractorTest : public ::testing::Test {
 protected:
  static uint32_t Run(const std::vector<std::wstring>& arguments) { return wav_extractor::Run(arguments); }
  ke_test::t_TempFolder folder_;
};

TEST_F(ExtractorTest, ByteBuiltFiles) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::wstring input = folder_ / L"clip.avi";
    const std::wstring output = folder_ / L"out.wav";
    ke_test::WriteFile(input, c.avi);
    // The stream number, when there is one, goes before the two paths.
    std::vector<std::wstring> arguments = c.stream;
    arguments.insert(arguments.end(), {input, output});
    EXPECT_EQ(Run(arguments), c.exit_code);
    // An assertion, because the steps below read and delete the file. A mismatch ends the whole
    // test, later cases included.
    ASSERT_EQ(mox::sys::PathExists(output), c.wav.has_value());
    if (c.wav) {
      EXPECT_EQ(ke_test::ReadFile(output), *c.wav);
      mox::sys::IgnoreFailure(mox::sys::DeleteFilePath(output));  // the next case starts without it
    }
    EXPECT_EQ(ke_test::ReadFile(input), c.avi);
  }
}

// The file ends inside a data chunk that is being copied: a non-zero code, and
// the output stays as far as it was written (here: nothing yet).
TEST_F(ExtractorTest, FileCutInsideDataChunk) {
  const std::wstring input = folder_ / L"clip.avi";
  const std::string avi = Avi(kVideo + kPcm16, Chunk("01wb", std::string(1000, 'a')));
  // The audio is the last thing in the file, so the cut leaves 990 of its 1000 bytes while the
  // chunk header still announces them all.
  ke_test::WriteFile(input, avi.substr(0, avi.size() - 10));
  // This code is for data that is being copied. A chunk that is merely skipped and runs past the
  // end gives 9 in the table above.
  EXPECT_EQ(Run({input, folder_ / L"out.wav"}), wav_extractor::kExitShortRead);
  EXPECT_EQ(ke_test::ReadFile(folder_ / L"out.wav"), "");
}

// More audio than the 16 MiB buffer holds is written out in pieces.
TEST_F(ExtractorTest, DataLargerThanTheBuffer) {
  // 19 MiB in all, 3 MiB more than the buffer.
  std::string data(0x1000000 + 0x300000, '\0');
  // The second term makes each 4 KiB block differ by one from its neighbour in every byte, so a
  // block that is lost, repeated or shifted by one place shows.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + (i >> 12));
  // One byte more than 8 MiB. Neither chunk fills the buffer alone, only both together, and the
  // odd length puts a pad byte between them that must not reach the output.
  const std::string first = data.substr(0, 0x800001);
  const std::string second = data.substr(first.size());
  const std::string avi = Avi(kVideo + AudioStream(1, 1, 8000, 8, 1), Chunk("01wb", first) + Chunk("01wb", second));
  const std::wstring input = folder_ / L"clip.avi";
  ke_test::WriteFile(input, avi);
  // With no output path the name is the input's with ".wav" added, here clip.avi.wav.
  ASSERT_EQ(Run({input}), 0u);
  // Compared inside EXPECT_TRUE so that a failure does not print megabytes of data.
  EXPECT_TRUE(ke_test::ReadFile(input + L".wav") == Wav(WavFormat(1, 1, 8000, 8), data));
}

TEST_F(ExtractorTest, CommandLine) {
  const std::wstring input = folder_ / L"1x.avi";
  // The two audio streams differ in content, so the data written tells which one was chosen.
  const std::string avi = Avi(kVideo + kPcm16 + AudioStream(1, 1, 8000, 8, 2),
                              Chunk("01wb", "1111") + Chunk("02wb", "22"));
  ke_test::WriteFile(input, avi);
  struct Arguments {
    std::vector<std::wstring> arguments;
    uint32_t exit_code;
    std::wstring output;  // empty: none
    std::string data;
  };
  // A stream number has at most two digits: "01" means 1, but "0100" is refused like "100". The
  // number of twenty digits does not fit 64 bits and must not wrap into the valid range. A number
  // alone lacks its input file, and arguments after the output path are ignored.
  const Arguments cases[] = {
      {{}, 160, L"", ""},
      {{L"100", input}, 160, L"", ""},
      {{L"0100", input}, 160, L"", ""},
      {{L"99999999999999999999", input}, 160, L"", ""},
      {{L"1"}, 160, L"", ""},
      {{input}, 0, input + L".wav", "1111"},                               // "1x.avi" is the input
      {{L"1", input, folder_ / L"b.wav", L"ignored"}, 0, folder_ / L"b.wav", "22"},
      {{L"01", input}, 0, input + L".wav", "22"},
      {{L"2", input}, 0, L"", ""},                                         // no third audio stream
  };
  for (const Arguments& c : cases) {
    SCOPED_TRACE(testing::Message() << c.arguments.size() << " arguments, code " << c.exit_code);
    // Several rows share the default output name, so a file left by one would spoil the check that
    // another writes none.
    mox::sys::IgnoreFailure(mox::sys::DeleteFilePath(input + L".wav"));  // often not there
    EXPECT_EQ(Run(c.arguments), c.exit_code);
    if (c.output.empty()) {
      EXPECT_FALSE(mox::sys::PathExists(input + L".wav"));
    } else {
      EXPECT_EQ(ke_test::ReadFile(c.output).substr(44), c.data);
    }
  }
}

TEST_F(ExtractorTest, SystemErrors) {
  // ERROR_FILE_NOT_FOUND and ENOENT are both 2.
  EXPECT_EQ(Run({folder_ / L"missing.avi"}), 2u);
  const std::wstring input = folder_ / L"clip.avi";
  // The source is valid and has audio, so only the missing output folder can make the run fail.
  // The code for that differs between systems, hence just non-zero.
  ke_test::WriteFile(input, Avi(kVideo + kPcm16, Chunk("01wb", "1111")));
  EXPECT_NE(Run({input, folder_ / L"no folder" + std::wstring(1, mox::sys::kPathSeparator) + L"out.wav"}), 0u);
}

// Whatever the command line says, the source is never written.
TEST_F(ExtractorTest, SourceIsNeverModified) {
  const std::wstring input = folder_ / L"clip.avi";
  const std::string avi = Avi(kVideo + kPcm16, Chunk("01wb", "1111"));
  ke_test::WriteFile(input, avi);
  EXPECT_NE(Run({input, input}), 0u);
  EXPECT_EQ(ke_test::ReadFile(input), avi);
  // A hard link is a second name of the same file, which comparing paths would not reveal. Where
  // the file system cannot make one, this half is left out.
  if (mox::sys::MakeHardLink(folder_ / L"link.avi", input).Ok()) {
    EXPECT_NE(Run({input, folder_ / L"link.avi"}), 0u);
    EXPECT_EQ(ke_test::ReadFile(input), avi);
  }
}

}  // namespace
