// SPDX-License-Identifier: GPL-2.0-or-later
// x264.exe and x264_10.exe: the options of the built-in presets reaching the
// encoder (read back from the settings the encoder writes into the stream),
// real encodes of a tiny clip, two passes, the command line's errors, and
// inputs that cannot be read.
#include <sys/stat.h>

#include <sstream>

#include "tests/support/utvideo10.h"
#include "tests/toolset/support.h"

namespace mox::toolset::test {
namespace {

// Runs the two encoder programs on clips in a scratch folder and judges each run by what it leaves
// behind: exit code, standard error, folder listing, and what ffprobe and ffmpeg read from the
// output. Argument lists are glued together by Concat, so a preset's options can be followed by a
// test's own and then by the output and input paths. Lossy encodes are checked through the
// settings text in the stream and through probed properties, lossless ones frame by frame through
// checksums. Exit codes are mostly asserted before an output is read, because output names are
// reused within a test.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The video commands of the built-in presets (presets/default.config.xml),
// without the parts the pipeline adds.
const std::vector<std::string> kPreview = {"--preset", "placebo", "--ratetol", "100.0", "--ref", "4",
                                           "--bitrate", "500", "--level", "4.1", "--vbv-bufsize", "50000",
                                           "--vbv-maxrate", "62500", "--log-level", "none", "--quiet"};
// Carries no rate of its own, unlike kPreview with its 500, so the case using it appends
// --bitrate.
const std::vector<std::string> kStandart = {"--preset", "placebo", "--ratetol", "100.0", "--ref", "4",
                                            "--level", "4.1", "--vbv-bufsize", "50000", "--vbv-maxrate",
                                            "62500", "--log-level", "none", "--quiet"};
// Names no level, so the encoder picks one from picture size and rate. That is why this case
// expects level 10 (1.0) for the tiny clip where the other cases expect 41.
const std::vector<std::string> kDeluxe = {"--crf", "16", "--preset", "placebo", "--deblock", "0:-1",
                                          "--log-level", "none", "--quiet"};
// Names no rate either: most users of this list append --bitrate, while the case with the capital
// letters runs it as it stands.
const std::vector<std::string> kExpress = {"--preset", "fast", "--deblock", "1:0", "--bframes", "4",
                                           "--b-adapt", "1", "--rc-lookahead", "36", "--ref", "3",
                                           "--level", "4.1", "--vbv-bufsize", "50000", "--vbv-maxrate",
                                           "62500", "--log-level", "none", "--quiet"};

// The settings string the encoder writes into the stream ("cabac=1 ref=4 ...").
std::string EncoderSettings(const std::string& file) {
  // The whole file is searched as bytes, so this works for MP4 and raw streams alike, without
  // parsing either.
  const std::string bytes = ReadFile(file);
  const size_t at = bytes.find("options: ");
  // An empty result makes each later search for a setting fail, so a stream without the text
  // cannot pass a check.
  if (at == std::string::npos) return std::string();
  // The text ends with a zero byte inside the binary data. If there is none, everything up to the
  // end of the file is taken.
  const size_t end = bytes.find('\0', at);
  // The 9 is the length of "options: ". Given "options: cabac=1 ref=4" and a zero byte, the result
  // is " cabac=1 ref=4 ". The added spaces let a search for " ref=4 " match at either end of the
  // text, yet not inside "ref=40".
  return " " + bytes.substr(at + 9, end == std::string::npos ? std::string::npos : end - at - 9) + " ";
}

// The order of the cases matters: the last one, with --pass 2, reads the statistics that the first
// one wrote with --pass 1 into the same s.stats. Moving or removing the first case breaks the
// last.
TEST_F(t_ToolsetTest, PresetOptionsReachTheEncoder) {
  MakeClip(Path("src.avi"));
  // Appended to each case, so both passes name the same statistics file.
  const std::vector<std::string> tail = {"--fps", "10/1", "--stats", Path("s.stats")};
  struct t_Case {
    const char* name;
    const char* tool;
    std::vector<std::string> args;   // the preset's, then the pipeline's
    // These use the encoder's spelling, not the command line's: "--deblock 0:-1" comes back as
    // "deblock=1:0:-1", where the leading 1 says that the filter is on. Keep the space at both
    // ends, or "bitrate=500" would also match "bitrate=5000".
    std::vector<const char*> settings;  // each must be in the settings string
    // One value per line, in ffprobe's own order (profile, pixel format, level) and not in the
    // order the request names them. The level is ten times the usual figure, so 4.1 reads 41.
    const char* profile_format_level;  // from ffprobe
  } cases[] = {
      {"preview, last pass", "x264.exe", Concat(kPreview, {"--pass", "1", "--slow-firstpass"}),
       {" ref=4 ", " me=tesa ", " subme=11 ", " trellis=2 ", " bframes=16 ", " rc=abr ", " bitrate=500 ",
        " ratetol=100.0 ", " vbv_maxrate=62500 ", " vbv_bufsize=50000 "},
       "High\nyuv420p\n41"},
      {"standart", "x264.exe", Concat(kStandart, {"--bitrate", "300", "--video-filter",
                                                   "resize:width=32,height=24,method=spline"}),
       {" ref=4 ", " me=tesa ", " bitrate=300 ", " vbv_maxrate=62500 "}, "High\nyuv420p\n41"},
      {"deluxe", "x264_10.exe", kDeluxe, {" crf=16.0 ", " deblock=1:0:-1 ", " me=tesa ", " rc=crf "},
       "High 10\nyuv420p10le\n10"},
      {"express", "x264.exe", Concat(kExpress, {"--bitrate", "1500"}),
       {" ref=3 ", " deblock=1:1:0 ", " bframes=4 ", " b_adapt=1 ", " rc_lookahead=36 ", " me=hex ",
        " bitrate=1500 ", " vbv_maxrate=62500 ", " vbv_bufsize=50000 "},
       "High\nyuv420p\n41"},
      {"a resize method in capitals", "x264.exe", Concat(kExpress, {"--video-filter",
                                                               "resize:width=32,height=24,method=SPLINE"}),
       {" ref=3 ", " bframes=4 "}, "High\nyuv420p\n41"},
      {"second pass reads the statistics", "x264.exe", Concat(kPreview, {"--pass", "2"}),
       {" rc=2pass ", " bitrate=500 ", " ref=4 "}, "High\nyuv420p\n41"},
  };
  for (const t_Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The input path comes last, after the preset's options, the shared ones and the output.
    const t_RunResult result =
        RunTool(Tool(c.tool), Concat(Concat(c.args, tail), {"--output", Path("v.mp4"), Path("src.avi")}));
    // Must stop the test here: v.mp4 is not deleted between cases, so after a failed run the
    // checks below would judge the file of the case before.
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const std::string settings = EncoderSettings(Path("v.mp4"));
    // The failure message shows the wanted setting followed by the whole settings text.
    for (const char* setting : c.settings) EXPECT_NE(settings.find(setting), std::string::npos) << setting << settings;
    EXPECT_EQ(ProbeValue(Path("v.mp4"), "stream=profile,level,pix_fmt", "v:0"), c.profile_format_level);
  }
}

// Both programs get the same command line, and only the pixel format of the result may differ: 8
// bits from one, 10 bits from the other.
TEST_F(t_ToolsetTest, EncodesAviToMp4WithProgressOnStandardError) {
  MakeClip(Path("src.avi"), true);
  for (const auto& [tool, pixel_format] : {std::make_pair("x264.exe", "yuv420p"),
                                           std::make_pair("x264_10.exe", "yuv420p10le")}) {
    SCOPED_TRACE(tool);
    const t_RunResult result = RunTool(
        Tool(tool), Concat(kExpress, {"--bitrate", "200", "--fps", "10/1", "--video-filter",
                                      "resize:width=32,height=24,method=spline", "--stats", Path("src.avi.stats"),
                                      "--output", Path("v.mp4"), Path("src.avi")}));
    ASSERT_EQ(result.exit_code, 0) << result.err;
    // kExpress already holds --quiet and --log-level none, so this also shows that neither turns
    // the progress off. One frame of five is 20.0%.
    EXPECT_NE(result.err.find("[20.0%] 1/5 frames, "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("[100.0%] 5/5 frames, "), std::string::npos) << result.err;
    // A progress line ends in a carriage return without a line feed, so on a terminal the next one
    // overwrites it. The two spaces before it belong to the expected text.
    EXPECT_NE(result.err.find(" kb/s, eta 0:00:00  \r"), std::string::npos) << result.err;
    // "x264 [" is how the library's own log lines begin.
    EXPECT_EQ(result.err.find("x264 ["), std::string::npos) << "--quiet still logged: " << result.err;
    // ffprobe names the whole family of formats that one demuxer reads, hence the long list for an
    // MP4 file.
    EXPECT_EQ(ProbeValue(Path("v.mp4"), "format=format_name"), "mov,mp4,m4a,3gp,3g2,mj2");
    // Again in ffprobe's order: the frame rate comes before the number of frames, although the
    // request names them the other way round. The 32 and 24 come from the resize filter.
    EXPECT_EQ(ProbeValue(Path("v.mp4"), "stream=codec_name,width,height,pix_fmt,nb_frames,r_frame_rate"),
              std::string("h264\n32\n24\n") + pixel_format + "\n10/1\n5");
    // No src.avi.stats may appear: the command names a statistics file but asks for no pass that
    // would write one.
    EXPECT_EQ(FolderNames(scratch), (std::vector<std::string>{"src.avi", "v.mp4"}));
    // The second program has to create its own file. Without this, a run that wrote nothing could
    // be judged by the first program's output.
    remove(Path("v.mp4").c_str());
  }
}

// The first pass is run for its statistics alone, with NUL as its output, and the second turns
// them into the real file. Both take their rate and statistics path from the same list, so the
// passes cannot drift apart.
TEST_F(t_ToolsetTest, TwoPassesShareStatsAndTheFirstWritesNothingForNul) {
  MakeClip(Path("src.avi"));
  const std::vector<std::string> common = {"--preset", "ultrafast", "--quiet", "--bitrate", "100",
                                           "--fps", "10/1", "--stats", Path("src.avi.stats")};
  // Makes the scratch folder the folder of the run. A program that took NUL for an ordinary
  // relative name would then leave the file right where the check below looks for it.
  t_RunOptions here;
  here.folder = scratch;
  t_RunResult first = RunTool(Tool("x264.exe"), Concat(common, {"--pass", "1", "--output", "NUL", Path("src.avi")}), here);
  ASSERT_EQ(first.exit_code, 0) << first.err;
  // The statistics file starts with a line recording the options of the first pass, so finding it
  // shows that the file was really filled.
  EXPECT_NE(ReadFile(Path("src.avi.stats")).find("#options:"), std::string::npos);
  EXPECT_FALSE(Exists(Path("NUL")));
  t_RunResult last = RunTool(Tool("x264.exe"),
                         Concat(common, {"--pass", "2", "--output", Path("v.mp4"), Path("src.avi")}));
  ASSERT_EQ(last.exit_code, 0) << last.err;
  EXPECT_EQ(ProbeValue(Path("v.mp4"), "stream=nb_frames", "v:0"), "5");
  // The ultrafast preset switches macroblock-tree rate control off, so no second statistics file
  // ending in .mbtree joins the list. A slower preset here would change the expected names.
  EXPECT_EQ(FolderNames(scratch), (std::vector<std::string>{"src.avi", "src.avi.stats", "v.mp4"}));
}

TEST_F(t_ToolsetTest, RawStreamOutputHoldsTheHeadersAndFrames) {
  MakeClip(Path("src.avi"));
  const t_RunResult result = RunTool(Tool("x264.exe"), {"--preset", "ultrafast", "--quiet", "--no-progress",
                                                        "--output", Path("v.264"), Path("src.avi")});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // With --no-progress added to --quiet, a successful run has nothing left to say on standard
  // error.
  EXPECT_EQ(result.err, "");
  // A raw stream opens with the four-byte start code 0, 0, 0, 1. The length 4 has to be given,
  // since a string built from the literal alone would end at its first zero and be empty.
  EXPECT_EQ(ReadFile(Path("v.264")).compare(0, 4, std::string("\0\0\0\1", 4)), 0);
  // No resize filter is given here, so the size is that of the clip itself.
  EXPECT_EQ(ProbeValue(Path("v.264"), "stream=codec_name,width,height", "v:0"), "h264\n64\n48");
}

// Every command line the tool does not take ends with exit code 2, one line
// naming what is wrong, and no file.
TEST_F(t_ToolsetTest, CommandLineErrorsNameTheOption) {
  MakeClip(Path("src.avi"));
  const std::string in = Path("src.avi"), out = Path("v.mp4");
  struct t_Case {
    std::vector<std::string> args;
    // The beginning of what follows "x264.exe: " in the error text; the rest of the line is left
    // unchecked.
    const char* message;
  } cases[] = {
      {{"--no-such-option", "1", "--output", out, in}, "unknown option --no-such-option"},
      {{"--seek", "3", "--output", out, in}, "unknown option --seek"},
      {{"--ref", "many", "--output", out, in}, "bad value for --ref: \"many\""},
      {{"--preset", "slowest", "--output", out, in}, "unknown --preset \"slowest\""},
      {{"--tune", "cartoon", "--output", out, in}, "unknown --preset \"\" or --tune \"cartoon\""},
      {{"--profile", "baseline", "--output-depth", "10", "--output", out, in}, "--profile baseline cannot be"},
      {{"--output-depth", "9", "--output", out, in}, "--output-depth: 8 or 10, not \"9\""},
      {{"--video-filter", "crop:2,2,2,2", "--output", out, in}, "--video-filter: only one resize filter"},
      {{"--video-filter", "resize:width=32,height=24,method=nearest", "--output", out, in}, "--video-filter resize: unknown method \"nearest\""},
      {{"--video-filter", "resize:width=32", "--output", out, in}, "--video-filter resize: both width and height"},
      {{"--log-level", "loud", "--output", out, in}, "--log-level: none,"},
      {{"--demuxer", "ffms", "--output", out, in}, "--demuxer: this tool reads through libavformat"},
      {{"--output", Path("v.mkv"), in}, "--output: only MP4 files and raw H.264"},
      {{"-x", "--output", out, in}, "unknown option \"-x\""},
      {{"--output", out}, "no input file given"},
      {{"--output", out, in, in}, "more than one input file"},
      {{in}, "no output given"},
      {{"--bitrate"}, "option --bitrate needs a value"},
  };
  for (const t_Case& c : cases) {
    SCOPED_TRACE(c.message);
    const t_RunResult result = RunTool(Tool("x264.exe"), c.args);
    // Code 2 marks a wrong command line, while an input that cannot be read ends with 1 in the
    // test further down. A mismatch does not stop the loop, so the remaining cases still run.
    EXPECT_EQ(result.exit_code, 2);
    // The library may say more first; the tool's own line names the option.
    EXPECT_NE(result.err.find(std::string("x264.exe: ") + c.message), std::string::npos) << result.err;
    // The source must be alone in the folder after each case, which also rules out the v.mkv that
    // one of them names.
    EXPECT_EQ(FolderNames(scratch), std::vector<std::string>{"src.avi"});
  }
  // Asking for help is no error: it needs neither input nor output, ends with 0 and writes to
  // standard output rather than standard error.
  const t_RunResult help = RunTool(Tool("x264_10.exe"), {"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("usage: "), std::string::npos);
}

TEST_F(t_ToolsetTest, InputsThatCannotBeReadFailAndLeaveNothing) {
  WriteFile(Path("text.avi"), "not a clip at all");
  // A folder whose name looks like a clip's must be reported just like a path where nothing
  // exists, not as a file that failed to open.
  mkdir(Path("folder.avi").c_str(), 0755);
  // A valid media file, so opening it succeeds and the failure comes from the later search for a
  // video stream.
  MakeWav(Path("sound.wav"));
  struct t_Case {
    std::string input;
    const char* message;
  } cases[] = {
      {Path("none.avi"), "no input file at "},
      {Path("folder.avi"), "no input file at "},
      {Path("text.avi"), "cannot open "},
      {Path("sound.wav"), "holds no video stream"},
  };
  for (const t_Case& c : cases) {
    SCOPED_TRACE(c.input);
    const t_RunResult result =
        RunTool(Tool("x264.exe"), {"--preset", "ultrafast", "--quiet", "--output", Path("v.mp4"), c.input});
    EXPECT_EQ(result.exit_code, 1);
    // rfind with position 0 can match only at the very start, so the tool's own line has to come
    // first here. The command line test above searches the whole text instead.
    EXPECT_EQ(result.err.rfind("x264.exe: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // The three prepared inputs and nothing else: none.avi was never created, and no v.mp4 may be
    // left after a failure.
    EXPECT_EQ(FolderNames(scratch), (std::vector<std::string>{"folder.avi", "sound.wav", "text.avi"}));
  }
}


// Debian's x264 program and this tool, same clip, same options, each writing
// a raw H.264 stream: the same libx264 must make the same kind of stream at
// the rate asked for.
TEST_F(t_ToolsetTest, MatchesTheX264Program) {
  if (!Exists("/usr/bin/x264")) GTEST_SKIP() << "Debian's x264 program is not installed";
  Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-frames:v", "50", "-c:v", "huffyuv", "-f", "avi",
          "file:" + Path("src.avi")});
  // x264 divides its work by the number of threads, and that changes the result. One thread on
  // both sides keeps the comparison independent of the machine's cores.
  const std::vector<std::string> options = Concat(kExpress, {"--bitrate", "400", "--threads", "1"});
  const t_RunResult ours = RunTool(Tool("x264.exe"), Concat(options, {"--output", Path("ours.264"), Path("src.avi")}));
  ASSERT_EQ(ours.exit_code, 0) << ours.err;
  const t_RunResult theirs =
      RunTool("/usr/bin/x264", Concat(options, {"--output", Path("theirs.264"), Path("src.avi")}));
  ASSERT_EQ(theirs.exit_code, 0) << theirs.err;
  const std::string entries = "stream=profile,level,width,height,nb_read_frames";
  // A raw stream has no header that states its number of frames, so -count_frames makes ffprobe
  // decode them and report nb_read_frames.
  const std::string described = Ffprobe({"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                         entries, "-of", "default=nw=1", Path("ours.264")});
  EXPECT_EQ(described, Ffprobe({"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries", entries,
                                "-of", "default=nw=1", Path("theirs.264")}));
  // Two outputs broken in the same way would still be equal, so the frame count and the width are
  // also held against the known clip.
  EXPECT_NE(described.find("nb_read_frames=50"), std::string::npos) << described;
  EXPECT_NE(described.find("width=320"), std::string::npos) << described;
  // 50 frames at 25 fps: two seconds at 400 kbit/s are 100,000 bytes; the
  // rate control may miss that by some, the two alike.
  const double ours_size = static_cast<double>(ReadFile(Path("ours.264")).size());
  const double theirs_size = static_cast<double>(ReadFile(Path("theirs.264")).size());
  // First the two programs against each other, within 10 percent.
  EXPECT_NEAR(ours_size / theirs_size, 1.0, 0.1) << ours_size << " vs " << theirs_size;
  // Then against the target, within 35 percent: anything from 65,000 to 135,000 bytes passes.
  EXPECT_NEAR(ours_size / 100000.0, 1.0, 0.35) << ours_size;
}

// The frames' checksums as ffmpeg decodes `file`, in `pix_fmt`, one per frame.
std::vector<std::string> FrameChecksums(const std::string& file, const std::string& pix_fmt) {
  std::vector<std::string> sums;
  // Written beside the measured file, as in "clip.avi.framemd5".
  const std::string list = file + ".framemd5";
  // Decoding into a named pixel format puts a source of another layout, such as packed RGB, on the
  // same footing as the encoded stream.
  Ffmpeg({"-i", "file:" + file, "-pix_fmt", pix_fmt, "-f", "framemd5", "file:" + list});
  std::istringstream lines(ReadFile(list));
  for (std::string line; std::getline(lines, line);) {
    // Lines starting with # are the list's header. From a frame's line such as "0, 0, 0, 1, 4608,
    // 1a2b" only " 1a2b" is kept, so the differing time stamps of an AVI and a raw stream do not
    // count. The leading space stays on both sides and does no harm.
    if (!line.empty() && line[0] != '#') sums.push_back(line.substr(line.rfind(',') + 1));
  }
  return sums;
}

// Every lossless format ffmpeg can write here, read through libavformat and
// encoded losslessly in the source's own chroma layout, gives back exactly
// the frames ffmpeg decodes from the source: none lost, none added, none
// altered. Formats of more than 8 bits go through the 10-bit encoder.
// (Lagarith is decoded by the same library; nothing here can write it. Ut
// Video's 10-bit formats have a test of their own.)
TEST_F(t_ToolsetTest, EveryLosslessFormatIsReadFrameExactly) {
  struct t_Format {
    std::vector<std::string> codec;  // ffmpeg's options for the clip
    const char* csp;                 // the tool's lossless output layout
    // For the gray clip this is "gray", which leaves the chroma planes of the i420 result out of
    // the comparison.
    const char* compare;             // the pixel format both are compared in
    // The defaults of this field and the next let most rows end after the third value. A row that
    // sets the matrix has to spell out the program too.
    const char* tool = "x264.exe";
    // The result's matrix when it is the source's own: a BT.709 clip this
    // small is otherwise converted into BT.601, the matrix of its size.
    const char* matrix = nullptr;
  };
  const t_Format formats[] = {
      {{"rawvideo", "-pix_fmt", "bgr24"}, "i444", "yuv444p"},
      {{"rawvideo", "-pix_fmt", "bgra"}, "i444", "yuv444p"},
      {{"rawvideo", "-pix_fmt", "rgb555le"}, "i444", "yuv444p"},
      {{"rawvideo", "-pix_fmt", "pal8"}, "i444", "yuv444p"},
      {{"rawvideo", "-pix_fmt", "yuv420p"}, "i420", "yuv420p"},
      {{"rawvideo", "-pix_fmt", "yuv420p", "-vtag", "IYUV"}, "i420", "yuv420p"},
      {{"rawvideo", "-pix_fmt", "yuv420p", "-vtag", "YV12"}, "i420", "yuv420p"},
      {{"rawvideo", "-pix_fmt", "nv12"}, "i420", "yuv420p"},
      {{"rawvideo", "-pix_fmt", "nv21"}, "i420", "yuv420p"},
      {{"rawvideo", "-pix_fmt", "yuyv422"}, "i422", "yuv422p"},
      {{"rawvideo", "-pix_fmt", "uyvy422"}, "i422", "yuv422p"},
      {{"rawvideo", "-pix_fmt", "uyvy422", "-vtag", "HDYC"}, "i422", "yuv422p"},
      {{"rawvideo", "-pix_fmt", "yvyu422"}, "i422", "yuv422p"},
      {{"rawvideo", "-pix_fmt", "yuv422p"}, "i422", "yuv422p"},
      {{"rawvideo", "-pix_fmt", "yuv411p"}, "i444", "yuv444p"},
      {{"rawvideo", "-pix_fmt", "yuv410p"}, "i444", "yuv444p"},
      {{"rawvideo", "-pix_fmt", "gray"}, "i420", "gray"},
      {{"v210"}, "i422", "yuv422p10le", "x264_10.exe"},
      {{"huffyuv"}, "i444", "yuv444p"},
      {{"huffyuv", "-pix_fmt", "yuv422p"}, "i422", "yuv422p"},
      {{"ffvhuff"}, "i444", "yuv444p"},
      {{"ffvhuff", "-pix_fmt", "yuv420p"}, "i420", "yuv420p"},
      {{"ffvhuff", "-pix_fmt", "yuv422p10le"}, "i422", "yuv422p10le", "x264_10.exe"},
      {{"utvideo"}, "i444", "yuv444p"},
      {{"utvideo", "-pix_fmt", "gbrap"}, "i444", "yuv444p"},
      {{"utvideo", "-pix_fmt", "yuv420p"}, "i420", "yuv420p"},
      {{"utvideo", "-pix_fmt", "yuv422p"}, "i422", "yuv422p"},
      {{"utvideo", "-pix_fmt", "yuv444p"}, "i444", "yuv444p"},
      {{"utvideo", "-pix_fmt", "yuv422p", "-colorspace", "bt709"}, "i422", "yuv422p", "x264.exe", "bt709"},
  };
  for (const t_Format& format : formats) {
    std::string name;
    for (const std::string& part : format.codec) name += part + " ";
    SCOPED_TRACE(name);
    const std::string clip = Path("clip.avi");
    std::vector<std::string> make = {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-frames:v", "12", "-c:v"};
    // The words follow "-c:v" directly, so the first must be the codec's name and the rest are
    // further output options: "-c:v rawvideo -pix_fmt bgr24".
    make.insert(make.end(), format.codec.begin(), format.codec.end());
    make.insert(make.end(), {"-f", "avi", "file:" + clip});
    Ffmpeg(make);
    // A quantizer of 0 makes the encode lossless. With a higher one the checksums would differ
    // even if each frame had been read correctly.
    std::vector<std::string> args = {"--qp", "0", "--preset", "ultrafast", "--output-csp", format.csp, "--quiet",
                                     "--output", Path("out.264"), clip};
    // Put at the front so that the clip stays the last argument. Rows without a matrix leave the
    // option out.
    if (format.matrix) args.insert(args.begin(), {"--colormatrix", format.matrix});
    const t_RunResult run = RunTool(Tool(format.tool), args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<std::string> source = FrameChecksums(clip, format.compare);
    const std::vector<std::string> encoded = FrameChecksums(Path("out.264"), format.compare);
    // The exact count keeps two empty lists from passing as equal, and makes the calls to front
    // and back below valid.
    ASSERT_EQ(source.size(), 12u);
    ASSERT_EQ(encoded.size(), source.size());
    // The two ends are checked apart from the whole list, so a failure shows at once whether the
    // first or the last frame is affected.
    EXPECT_EQ(encoded.front(), source.front());
    EXPECT_EQ(encoded.back(), source.back());
    EXPECT_EQ(encoded, source);
  }
}

// Ut Video's 10-bit formats, from clips built byte by byte: ffmpeg decodes
// the very pictures that were written, and the 10-bit encoder gives them
// back exactly.
TEST_F(t_ToolsetTest, UtVideoTenBitIsReadFrameExactly) {
  const struct {
    const char* code;
    const char* csp;
    const char* compare;
  } formats[] = {
      {"UQY0", "i420", "yuv420p10le"},
      {"UQY2", "i422", "yuv422p10le"},
      {"UQRG", "i444", "yuv444p10le"},
      {"UQRA", "i444", "yuv444p10le"},
  };
  for (const auto& format : formats) {
    SCOPED_TRACE(format.code);
    // Gives six frames of 64x48 in three parts used below: the finished AVI file, the raw pictures
    // it was made from, and the pixel format of those pictures.
    const ke_test::t_UtVideo10Clip made = ke_test::MakeUtVideo10Clip(format.code, 64, 48, 6);
    const std::string clip = Path("clip.avi");
    WriteFile(clip, made.avi);
    WriteFile(Path("clip.raw"), made.raw);
    Ffmpeg({"-i", "file:" + clip, "-f", "rawvideo", "-pix_fmt", made.pix_fmt, "file:" + Path("decoded.raw")});
    // Ties the clip to known pictures, which the checksum comparison below cannot do, since it
    // takes ffmpeg's decoding of the source as the truth. A plain comparison inside EXPECT_TRUE
    // keeps the raw bytes out of the failure message.
    EXPECT_TRUE(ReadFile(Path("decoded.raw")) == made.raw) << "ffmpeg decodes other pictures";
    const t_RunResult run = RunTool(Tool("x264_10.exe"), {"--qp", "0", "--preset", "ultrafast", "--output-csp",
                                                          format.csp, "--quiet", "--output", Path("out.264"), clip});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<std::string> source = FrameChecksums(clip, format.compare);
    // Six frames were made. The count also guards the next comparison against two empty lists.
    ASSERT_EQ(source.size(), 6u);
    EXPECT_EQ(FrameChecksums(Path("out.264"), format.compare), source);
  }
}

}  // namespace
}  // namespace mox::toolset::test
