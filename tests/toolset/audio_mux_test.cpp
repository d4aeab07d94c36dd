// SPDX-License-Identifier: GPL-2.0-or-later
// naac.exe, m4bx.exe, makeAVIS.exe, the choice of tool by name, and a whole
// chain of tools on files with awkward names.
#include <sys/stat.h>

#include "sys/text.h"
#include "sys/version.h"
#include "tests/toolset/support.h"

namespace mox::toolset::test {
namespace {

// Runs the command line tools on small files made in a scratch folder and judges them by exit
// code, error output, the probed result and the names left in the folder. The encoder's tests come
// first, then those that join and tag MP4 files, then the choice of tool by name. The last test
// feeds each tool's output to the next: encode the video, encode the sound, join both, write the
// tag. The folder listings are compared exactly, so a helper or tool that leaves an extra file
// behind fails the test. This text is the tag that tests write and read back.
const std::string kTag = "Kivra Encoder v" + mox::sys::ToUtf8(KE_VERSION_TEXT);

class t_AudioTest : public t_ToolsetTest {};

TEST_F(t_AudioTest, QualityAndBitrateReachTheEncoder) {
  MakeWav(Path("a.wav"));
  // Every call writes the same a.mp4 and returns the bit rate probed from it, so a result must be
  // taken before the next call replaces the file.
  auto encode = [&](std::vector<std::string> rate) {
    rate.insert(rate.end(), {"-if", Path("a.wav"), "-of", Path("a.mp4")});
    const t_RunResult result = RunTool(Tool("naac.exe"), rate);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    // The probe prints one value per line: the codec, then the channel count.
    EXPECT_EQ(ProbeValue(Path("a.mp4"), "stream=codec_name,channels", "a:0"), "aac\n2");
    return std::stoul(ProbeValue(Path("a.mp4"), "stream=bit_rate", "a:0"));
  };
  const unsigned long low = encode({"-q", "0.25"});
  const unsigned long high = encode({"-q", "1.0"});
  EXPECT_GT(high, 2 * low);
  // The fixed rates are compared with the low quality run, not with 32000 itself, which leaves the
  // encoder room to miss its target.
  EXPECT_LT(encode({"-br", "32000"}), low);
  EXPECT_LT(encode({"-he", "-cbr", "32000"}), low);
  EXPECT_EQ(FolderNames(scratch), (std::vector<std::string>{"a.mp4", "a.wav"}));
}

TEST_F(t_AudioTest, IgnoreLengthReadsPastAShortDataLength) {
  MakeWav(Path("a.wav"), 1);
  // The header claims 4800 bytes of data (0.05 s); the file holds 0.5 s.
  std::string wav = ReadFile(Path("a.wav"));
  const size_t data = wav.find("data");
  ASSERT_NE(data, std::string::npos);
  // The length follows the four letters of the chunk's name, lowest byte first: C0 12 00 00 is
  // 0x12C0, or 4800. The explicit count of 4 is needed because the string would otherwise end at
  // the first zero byte.
  wav.replace(data + 4, 4, std::string("\xC0\x12\x00\x00", 4));
  WriteFile(Path("a.wav"), wav);
  struct t_Case {
    std::vector<std::string> flags;
    double seconds;
  } cases[] = {{{}, 0.05}, {{"-ignorelength"}, 0.5}};
  for (const t_Case& c : cases) {
    std::vector<std::string> args = c.flags;
    args.insert(args.end(), {"-q", "0.5", "-if", Path("a.wav"), "-of", Path("a.mp4")});
    ASSERT_EQ(RunTool(Tool("naac.exe"), args).exit_code, 0);
    // AAC codes whole frames of 1024 samples, about 0.021 s at 48000 Hz, so a duration can be off
    // by a frame. The tolerance allows that and still keeps 0.05 and 0.5 well apart.
    EXPECT_NEAR(std::stod(ProbeValue(Path("a.mp4"), "stream=duration", "a:0")), c.seconds, 0.03);
  }
}

TEST_F(t_AudioTest, BadCommandLinesFailWithoutOutput) {
  MakeWav(Path("a.wav"));
  // Code 2 stands for a command line that is wrong in itself, code 1 for a file that cannot be
  // used.
  struct t_Case {
    std::vector<std::string> head;
    int exit_code;
    const char* reason;
  } cases[] = {
      {{"-vbr"}, 2, "unknown option \"-vbr\""},
      {{"-q", "2"}, 2, "-q needs a quality"},
      {{"-if", Path("none.wav")}, 1, "no WAV file"},
  };
  for (const t_Case& c : cases) {
    std::vector<std::string> args = {"-if", Path("a.wav"), "-of", Path("a.mp4")};
    // The row's options come after a complete, valid command line. In the last row -if is
    // therefore given twice, and the later one must count for the missing file to be noticed.
    args.insert(args.end(), c.head.begin(), c.head.end());
    const t_RunResult result = RunTool(Tool("naac.exe"), args);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(result.err.rfind("naac.exe: ", 0), 0u) << result.err;
    EXPECT_FALSE(Exists(Path("a.mp4")));
  }
}

// The line a tool printed last (FFmpeg's own lines may come before it).
std::string LastLine(std::string text) {
  // Removes one line feed only: "a\nb\n" gives "b", while a text ending in an empty line gives an
  // empty string.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  const size_t newline = text.rfind('\n');
  return newline == std::string::npos ? text : text.substr(newline + 1);
}

// WAV files the encoder cannot use: each fails with code 1, writes nothing
// and ends with one line that says why in words.
TEST_F(t_AudioTest, UnusableWavFilesFailWithAReason) {
  MakeWav(Path("a.wav"));
  WriteFile(Path("text.wav"), "not a WAV file at all");
  // 16-bit stereo at 48 kHz, no data: the WAV extractor's file for a stream without chunks.
  WriteFile(Path("empty.wav"), std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x80\xBB\0\0"
                                           "\0\xEE\x02\0\x04\0\x10\0data\0\0\0\0",
                                           44));
  // The file itself is sound; only its rate of 192000 Hz is outside the list that the expected
  // message gives.
  Ffmpeg({"-f", "lavfi", "-i", "sine=sample_rate=192000", "-t", "0.1", "-c:a", "pcm_s16le", "file:" + Path("192k.wav")});
  struct t_Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"-if", Path("text.wav")}, "naac.exe: " + Path("text.wav") + " is not a WAV file"},
      {{"-if", Path("empty.wav")}, "naac.exe: " + Path("empty.wav") + " holds no sound: its data is empty"},
      {{"-if", Path("192k.wav")},
       "naac.exe: " + Path("192k.wav") +
           ": AAC cannot carry sound at 192000 Hz (it takes 96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, "
           "16000, 12000, 11025, 8000 and 7350 Hz)"},
      {{"-br", "1", "-if", Path("a.wav")},
       "naac.exe: the AAC encoder refused 1 bit/s for 2 channels at 48000 Hz: Invalid argument"},
  };
  for (const t_Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-of", Path("a.mp4")});
    const t_RunResult result = RunTool(Tool("naac.exe"), args);
    EXPECT_EQ(result.exit_code, 1);
    // The whole last line must match, so a change to a message's wording has to be made here too.
    EXPECT_EQ(LastLine(result.err), c.line) << result.err;
    EXPECT_FALSE(Exists(Path("a.mp4")));
  }
}

class t_MuxTest : public t_ToolsetTest {
 protected:
  void MakeStreams() {
    // Five frames at 10 per second last 0.5 s, the same as the sound below.
    Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-frames:v", "5", "-c:v", "libx264",
            "-preset", "ultrafast", "file:" + Path("v.mp4")});
    Ffmpeg({"-f", "lavfi", "-i", "sine=sample_rate=48000", "-t", "0.5", "-c:a", "aac",
            "file:" + Path("a.mp4")});
  }
  // Every packet's checksum: changes when a chunk offset points wrongly.
  std::string Packets(const std::string& file) {
    const std::string list = Path("packets.txt");
    // The packets are copied, not decoded, so the checksums cover the stored bytes of all streams.
    Ffmpeg({"-i", "file:" + file, "-map", "0", "-c", "copy", "-f", "framemd5", "file:" + list});
    std::string text = ReadFile(list);
    // The list lies in the scratch folder, where it would upset the exact listings the tests make
    // afterwards.
    remove(list.c_str());
    return text;
  }
};

TEST_F(t_MuxTest, JoinsTracksIntoANewFileReplacingAnOldOne) {
  MakeStreams();
  // These bytes are no MP4 file, so the tool has to replace the old file without needing to read
  // it.
  WriteFile(Path("out.mp4"), "an old result");
  const t_RunResult result =
      RunTool(Tool("m4bx.exe"), {"-add", Path("v.mp4"), "-add", Path("a.mp4"), Path("out.mp4")});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // The tracks stand in the order of the -add options.
  EXPECT_EQ(ProbeValue(Path("out.mp4"), "stream=codec_name"), "h264\naac");
  EXPECT_EQ(FolderNames(scratch), (std::vector<std::string>{"a.mp4", "out.mp4", "v.mp4"}));
}

TEST_F(t_MuxTest, WritesTheToolTagInPlaceKeepingTheMedia) {
  MakeStreams();
  // With the movie box first, a tag of another length can move the media behind it, and the chunk
  // offsets must follow. The bitexact rows start without a tool item, so the tool has to create
  // one instead of changing it.
  struct t_Case {
    const char* layout;
    std::vector<std::string> flags;
  } cases[] = {
      {"movie box last", {}},
      {"movie box first", {"-movflags", "+faststart"}},
      {"no tool item", {"-fflags", "+bitexact"}},
      {"no tool item, movie box first", {"-fflags", "+bitexact", "-movflags", "+faststart"}},
  };
  for (const t_Case& c : cases) {
    SCOPED_TRACE(c.layout);
    std::vector<std::string> args = {"-i", "file:" + Path("v.mp4"), "-i", "file:" + Path("a.mp4"),
                                     "-map", "0", "-map", "1", "-c", "copy"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    args.push_back("file:" + Path("out.mp4"));
    Ffmpeg(args);
    // Sets a mode that a newly created file would hardly get by default, so the check below
    // notices if tagging loses it.
    chmod(Path("out.mp4").c_str(), 0640);
    // Taken before any tagging; both rounds below are compared with it.
    const std::string packets = Packets(Path("out.mp4"));

    // The second round replaces the tag the first one wrote. Its text takes 13 bytes, fewer than
    // the first, so the item also has to shrink, and it holds a non-ASCII letter.
    for (const std::string& text : {kTag, std::string("second \xC3\xBC tag")}) {
      const t_RunResult result =
          RunTool(Tool("m4bx.exe"), {"-itags", std::string("tool=") + text, Path("out.mp4")});
      ASSERT_EQ(result.exit_code, 0) << result.err;
      EXPECT_EQ(ProbeValue(Path("out.mp4"), "format_tags=encoder"), text);
      EXPECT_EQ(Packets(Path("out.mp4")), packets);
    }
    struct stat info;
    ASSERT_EQ(stat(Path("out.mp4").c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(FolderNames(scratch), (std::vector<std::string>{"a.mp4", "out.mp4", "v.mp4"}));
  }
}

TEST_F(t_MuxTest, BadCommandLinesAndFilesFailAndChangeNothing) {
  MakeStreams();
  WriteFile(Path("text.mp4"), "not an MP4 file at all");
  MakeWav(Path("s.wav"));
  // Zero seconds of sound give an MP4 file in which the tool must find no track to add.
  Ffmpeg({"-f", "lavfi", "-i", "sine=sample_rate=48000", "-t", "0", "-c:a", "aac", "file:" + Path("empty.mp4")});
  struct t_Case {
    std::vector<std::string> args;
    int exit_code;
    std::string reason;
  } cases[] = {
      {{"-itags", std::string("tool=") + kTag, Path("text.mp4")}, 1, "not a complete MP4 file"},
      {{"-itags", std::string("tool=") + kTag, Path("none.mp4")}, 1, "cannot open"},
      {{"-itags", "name=x", Path("v.mp4")}, 2, "only the tool tag"},
      {{"-add", Path("none.mp4"), Path("out.mp4")}, 1, "no file to add"},
      {{"-add", Path("v.mp4"), "-add", Path("s.wav"), Path("out.mp4")}, 1,
       "m4bx.exe: " + Path("s.wav") + ": its pcm_s16le track cannot go into an MP4 file\n"},
      {{"-add", Path("empty.mp4"), Path("out.mp4")}, 1,
       "m4bx.exe: none of the files to add holds a video, sound or subtitle track\n"},
      {{"-add", Path("v.mp4"), ""}, 1, "m4bx.exe: the destination's name is empty\n"},
      {{"-add", Path("v.mp4"), "-new", Path("out.mp4")}, 2, "unknown option \"-new\""},
      {{"-add", Path("v.mp4"), "-itags", "tool=x", Path("out.mp4")}, 2, "usage"},
      {{"-add", Path("v.mp4")}, 2, "usage"},
      {{}, 2, "usage"},
  };
  // The video is an input in several rows and the file to be tagged in the "name=x" row, so its
  // bytes are compared after every run.
  const std::string video = ReadFile(Path("v.mp4"));
  for (const t_Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const t_RunResult result = RunTool(Tool("m4bx.exe"), c.args);
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
    EXPECT_EQ(ReadFile(Path("text.mp4")), "not an MP4 file at all");
    EXPECT_EQ(ReadFile(Path("v.mp4")), video);
    // No row may leave an out.mp4, not even one that fails after its first input was accepted. The
    // rows share the folder, so a leftover would fail the later rows too.
    EXPECT_EQ(FolderNames(scratch),
              (std::vector<std::string>{"a.mp4", "empty.mp4", "s.wav", "text.mp4", "v.mp4"}));
  }
}

TEST_F(t_ToolsetTest, MakeAvisFailsWithAOneLineReason) {
  WriteFile(Path("src.avs"), "Version()\n");
  // One command line asks for video and the other for sound; both must fail in the same way.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-i", Path("src.avs"), "-v", Path("src.avi"), "-s", "2"},
        std::vector<std::string>{"-i", Path("src.avs"), "-a", Path("a.wav"), "-p"}}) {
    const t_RunResult result = RunTool(Tool("makeAVIS.exe"), args);
    EXPECT_NE(result.exit_code, 0);
    EXPECT_EQ(result.err.rfind("makeAVIS.exe: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find("AviSynth"), std::string::npos);
    // The first line feed is the last character, so there is exactly one line. With empty output
    // both sides would be npos and equal; the prefix check above rules that out.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1);
    EXPECT_EQ(FolderNames(scratch), std::vector<std::string>{"src.avs"});
  }
}

TEST_F(t_ToolsetTest, ToolIsChosenByItsFileNameWhenArgvZeroIsEmpty) {
  t_RunOptions options;
  // With no name in argv[0], the tool has to learn from its own file which one it is.
  options.empty_argv0 = true;
  EXPECT_EQ(RunTool(Tool("makeAVIS.exe"), {}, options).err.rfind("makeAVIS.exe: ", 0), 0u);
  EXPECT_EQ(RunTool(Tool("naac.exe"), {"-x"}, options).err, "naac.exe: unknown option \"-x\"\n");
  // Under its own name the program takes the tool from the first argument; 2 is the code m4bx.exe
  // gives for an unknown option.
  EXPECT_EQ(RunTool(Tool("ke_toolset"), {"m4bx.exe", "-x"}).exit_code, 2);
  EXPECT_NE(RunTool(Tool("ke_toolset"), {}).exit_code, 0);
}

// The whole chain, run from the files' folder with relative names that begin
// with "-" and hold blanks, quotes and non-ASCII letters.
TEST_F(t_ToolsetTest, ChainHandlesAwkwardFileNames) {
  // Ends with a slash because the file names are appended to it directly.
  const std::string folder = Path("dir 'with' \"quotes\" \xC3\xA4/");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  // The clip and the final file are passed without an option in front, so the tools must not take
  // a name such as "-clip ..." for an option.
  const std::string clip = "-clip \"\xC3\xBC\" 'x'.avi", video = "-v \xC3\xBC.mp4", wav = "-a b.wav",
                    aac = "-a \"q\".mp4", out = "-out \xE2\x82\xAC.mp4";
  MakeClip(folder + clip);
  MakeWav(folder + wav);
  t_RunOptions here;
  // The tools run in this folder, so the bare names reach them with their leading "-". The helpers
  // and probes get the full path instead.
  here.folder = folder;
  t_RunResult step = RunTool(Tool("x264.exe"),
                         {"--preset", "ultrafast", "--quiet", "--fps", "10/1", "--stats", "-s \"1\".stats",
                          "--output", video, clip},
                         here);
  // Each step reads what earlier ones wrote, so the chain stops at the first failure.
  ASSERT_EQ(step.exit_code, 0) << step.err;
  step = RunTool(Tool("naac.exe"), {"-q", "0.5", "-if", wav, "-of", aac}, here);
  ASSERT_EQ(step.exit_code, 0) << step.err;
  step = RunTool(Tool("m4bx.exe"), {"-add", video, "-add", aac, out}, here);
  ASSERT_EQ(step.exit_code, 0) << step.err;
  // Tagging is a run of its own, since m4bx.exe rejects -add and -itags together.
  step = RunTool(Tool("m4bx.exe"), {"-itags", std::string("tool=") + kTag, out}, here);
  ASSERT_EQ(step.exit_code, 0) << step.err;
  EXPECT_EQ(ProbeValue(folder + out, "stream=codec_name"), "h264\naac");
  EXPECT_EQ(ProbeValue(folder + out, "format_tags=encoder"), kTag);
  // The names are in byte order, where a quote comes before "b". The file named after --stats is
  // not among them: this run must not leave one.
  EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{aac, wav, clip, out, video}));
}

}  // namespace
}  // namespace mox::toolset::test
