// x264.exe and x264_10.exe: the arguments x264 receives, real encodes of a
// tiny clip, the Matroska detour for MP4 output, exit codes, missing
// programs, and the encoder dying with the tool.
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "tests/toolset/support.h"
#include "tools/toolset/tools.h"

namespace mox::toolset::test {
namespace {

// A stand-in for x264 on PATH that records the arguments it was given, one
// per line, and its process id, writes a few bytes to its --output file
// (unless $KE_FAKE_NO_OUTPUT is set), then exits with $KE_FAKE_EXIT or turns
// into a long sleep when $KE_FAKE_SLEEP is set.
const char kFakeX264[] =
    "#!/bin/sh\n"
    "printf '%s\\n' \"$@\" > \"$KE_FAKE_ARGS\"\n"
    "prev=; for a in \"$@\"; do\n"
    "  [ \"$prev\" = --output ] && [ \"$a\" != /dev/null ] && [ -z \"$KE_FAKE_NO_OUTPUT\" ] && printf 'x264' > \"$a\"\n"
    "  prev=$a\n"
    "done\n"
    "echo $$ > \"$KE_FAKE_PID.tmp\" && mv \"$KE_FAKE_PID.tmp\" \"$KE_FAKE_PID\"\n"
    "[ -n \"$KE_FAKE_SLEEP\" ] && exec sleep \"$KE_FAKE_SLEEP\"\n"
    "exit ${KE_FAKE_EXIT:-0}\n";

// The command line of a default preset, as the video stage hands it over.
const std::vector<std::string> kPresetCmd = {
    "--preset", "fast", "--deblock", "1:0", "--bframes", "4", "--b-adapt", "1", "--rc-lookahead", "36",
    "--ref", "3", "--level", "4.1", "--vbv-bufsize", "50000", "--vbv-maxrate", "62500",
    "--log-level", "none", "--quiet"};

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class t_FakeX264Test : public t_ToolsetTest {
 protected:
  void SetUp() override {
    t_ToolsetTest::SetUp();
    mkdir(Path("fake").c_str(), 0755);
    WriteFile(Path("fake/x264"), kFakeX264);
    chmod(Path("fake/x264").c_str(), 0755);
    options.env = {{"PATH", Path("fake") + ":/usr/bin:/bin"},
                   {"KE_FAKE_ARGS", Path("args.txt")},
                   {"KE_FAKE_PID", Path("pid.txt")}};
  }
  t_RunOptions options;
};

TEST_F(t_FakeX264Test, PassesArgumentsAsGivenWithNulAndDashedInputMadeSafe) {
  struct t_Case {
    const char* tool;
    std::vector<std::string> args;
    std::string seen;  // x264's arguments, one per line
  } cases[] = {
      {"x264.exe", {"--preset", "fast", "--output", "NUL", "in.avi"},
       "--preset\nfast\n--output\n/dev/null\nin.avi\n"},
      {"x264_10.exe", {"--crf", "20", "--output", "/dev/null", "/abs/-in.avi"},
       "--output-depth\n10\n--crf\n20\n--output\n/dev/null\n/abs/-in.avi\n"},
      {"x264.exe", {"--stats", "-my \"stats\" \xC3\xBC", "--output", "-out 'x'.mkv", "-in put.avi"},
       "--stats\n-my \"stats\" \xC3\xBC\n--output\n./-out 'x'.mkv\n./-in put.avi\n"},
      {"x264.exe", {"--help"}, "--help\n"},
  };
  options.folder = scratch;  // relative outputs land there
  for (const t_Case& c : cases) {
    SCOPED_TRACE(c.seen);
    const t_RunResult result = RunTool(Tool(c.tool), c.args, options);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(ReadFile(Path("args.txt")), c.seen);
  }
  // An encoder that ends well without writing its output fails the tool.
  options.env["KE_FAKE_NO_OUTPUT"] = "1";
  ASSERT_EQ(remove(Path("-out 'x'.mkv").c_str()), 0);
  const t_RunResult nothing = RunTool(Tool("x264.exe"), {"--output", "-out 'x'.mkv", "in.avi"}, options);
  EXPECT_EQ(nothing.exit_code, 1);
  EXPECT_NE(nothing.err.find("x264.exe: x264 ended well but wrote nothing"), std::string::npos) << nothing.err;
}

TEST_F(t_FakeX264Test, Mp4OutputGoesThroughMatroskaAndX264sExitCodeIsForwarded) {
  options.env["KE_FAKE_EXIT"] = "7";
  const t_RunResult failed = RunTool(Tool("x264.exe"), {"--output", Path("v.mp4"), Path("in.avi")}, options);
  EXPECT_EQ(failed.exit_code, 7);
  EXPECT_EQ(failed.err, "");  // no remux was tried

  // x264 asked to write Matroska to a temporary file beside the result.
  std::string seen = ReadFile(Path("args.txt"));
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = seen.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(seen.substr(at, end - at));
  ASSERT_EQ(lines.size(), 5u) << seen;
  EXPECT_EQ(lines[0], "--output");
  EXPECT_EQ(lines[1].rfind(Path("v.mp4"), 0), 0u) << lines[1];
  EXPECT_NE(lines[1], Path("v.mp4"));
  EXPECT_EQ(lines[1].substr(lines[1].size() - 4), ".mkv");
  EXPECT_EQ(lines[2], "--muxer");
  EXPECT_EQ(lines[3], "mkv");
  EXPECT_EQ(lines[4], Path("in.avi"));

  // x264 "succeeds" without writing Matroska: the remux fails, and neither a
  // result nor a temporary file is left.
  options.env["KE_FAKE_EXIT"] = "0";
  const t_RunResult unmuxed = RunTool(Tool("x264.exe"), {"--output", Path("v.mp4"), Path("in.avi")}, options);
  EXPECT_NE(unmuxed.exit_code, 0);
  EXPECT_EQ(FolderNames(scratch), (std::vector<std::string>{"args.txt", "fake", "pid.txt"}));
}

bool ProcessGone(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return true;
  const size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() &&
         (stat[paren + 2] == 'Z' || stat[paren + 2] == 'X');
}

TEST_F(t_FakeX264Test, EncoderDiesWhenTheToolIsKilled) {
  options.env["KE_FAKE_SLEEP"] = "30";
  const pid_t tool = fork();
  if (tool == 0) {
    for (const auto& [key, value] : options.env) setenv(key.c_str(), value.c_str(), 1);
    const std::string path = Tool("x264.exe");
    execl(path.c_str(), path.c_str(), "--output", "NUL", "in.avi", static_cast<char*>(nullptr));
    _exit(126);
  }
  std::string pid_text;
  for (int i = 0; i < 500 && pid_text.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pid_text = ReadFile(Path("pid.txt"));
  }
  ASSERT_FALSE(pid_text.empty()) << "the encoder never started";
  const pid_t encoder = std::stoi(pid_text);
  for (int i = 0; i < 500 && ReadFile("/proc/" + pid_text.substr(0, pid_text.size() - 1) + "/comm") != "sleep\n"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(ProcessGone(encoder));

  kill(tool, SIGKILL);
  int status = 0;
  waitpid(tool, &status, 0);
  bool gone = false;
  for (int i = 0; i < 500 && !gone; ++i) {
    gone = ProcessGone(encoder);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << "the encoder outlived its tool";
  if (!gone) kill(encoder, SIGKILL);
}

class t_X264EncodeTest : public t_ToolsetTest,
                         public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(t_X264EncodeTest, EncodesAviToMp4WithProgressOnStandardError) {
  const auto [tool, pixel_format] = GetParam();
  MakeClip(Path("src.avi"));
  const t_RunResult result = RunTool(
      Tool(tool),
      Concat(kPresetCmd, {"--bitrate", "200", "--fps", "10/1", "--video-filter",
                          "resize:width=32,height=24,method=spline", "--stats", Path("src.avi.stats"),
                          "--output", Path("v.mp4"), Path("src.avi")}));
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.err.find("%] "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("frames, "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find('\r'), std::string::npos);
  EXPECT_EQ(ProbeValue(Path("v.mp4"), "format=format_name"), "mov,mp4,m4a,3gp,3g2,mj2");
  EXPECT_EQ(ProbeValue(Path("v.mp4"), "stream=codec_name,width,height,pix_fmt,nb_frames", "v:0"),
            std::string("h264\n32\n24\n") + pixel_format + "\n5");
  EXPECT_EQ(FolderNames(scratch), (std::vector<std::string>{"src.avi", "v.mp4"}));
}

INSTANTIATE_TEST_SUITE_P(Builds, t_X264EncodeTest,
                         ::testing::Values(std::make_pair("x264.exe", "yuv420p"),
                                           std::make_pair("x264_10.exe", "yuv420p10le")));

TEST_F(t_ToolsetTest, TwoPassesShareStatsAndTheFirstWritesNothingForNul) {
  MakeClip(Path("src.avi"));
  const std::vector<std::string> common = {"--preset", "ultrafast", "--quiet", "--bitrate", "100",
                                           "--fps", "10/1", "--stats", Path("src.avi.stats")};
  t_RunResult first = RunTool(Tool("x264.exe"), Concat(common, {"--pass", "1", "--output", "NUL", Path("src.avi")}));
  ASSERT_EQ(first.exit_code, 0) << first.err;
  EXPECT_TRUE(Exists(Path("src.avi.stats")));
  EXPECT_FALSE(Exists(Path("NUL")));
  t_RunResult last = RunTool(Tool("x264.exe"),
                         Concat(common, {"--pass", "2", "--output", Path("v.mp4"), Path("src.avi")}));
  ASSERT_EQ(last.exit_code, 0) << last.err;
  EXPECT_EQ(ProbeValue(Path("v.mp4"), "stream=nb_frames", "v:0"), "5");
  EXPECT_FALSE(Exists(BinFolder() + "NUL"));
}

TEST_F(t_ToolsetTest, MissingInputFailsAndLeavesNothing) {
  const t_RunResult result =
      RunTool(Tool("x264.exe"), {"--preset", "ultrafast", "--output", Path("v.mp4"), Path("none.avi")});
  EXPECT_NE(result.exit_code, 0);
  EXPECT_TRUE(FolderNames(scratch).empty());
}

TEST_F(t_ToolsetTest, MissingProgramsGiveAClearReason) {
  mkdir(Path("only-x264").c_str(), 0755);
  symlink("/usr/bin/x264", Path("only-x264/x264").c_str());
  MakeClip(Path("src.avi"));
  MakeWav(Path("a.wav"));
  struct t_Case {
    const char* tool;
    std::vector<std::string> args;
    const char* path;
    const char* reason;
  } cases[] = {
      {"x264.exe", {"--output", "NUL", Path("src.avi")}, "/nonexistent", "cannot start x264"},
      {"x264_10.exe", {"--output", "NUL", Path("src.avi")}, "", "cannot start x264"},
      {"x264.exe", {"--quiet", "--output", Path("v.mp4"), Path("src.avi")}, "only-x264", "cannot start ffmpeg"},
      {"naac.exe", {"-q", "0.5", "-if", Path("a.wav"), "-of", Path("a.mp4")}, "/nonexistent", "cannot start ffmpeg"},
      {"m4bx.exe", {"-add", Path("a.wav"), Path("out.mp4")}, "/nonexistent", "cannot start ffmpeg"},
  };
  for (const t_Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.reason);
    t_RunOptions options;
    options.env["PATH"] = std::string(c.path) == "only-x264" ? Path(c.path) : c.path;
    const t_RunResult result = RunTool(Tool(c.tool), c.args, options);
    EXPECT_EQ(result.exit_code, 127);
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("PATH"), std::string::npos) << result.err;
    EXPECT_EQ(FolderNames(scratch), (std::vector<std::string>{"a.wav", "only-x264", "src.avi"}));
  }
}

// The frames' checksums as ffmpeg decodes `file`, in `pix_fmt`, one per frame.
std::vector<std::string> FrameChecksums(const std::string& file, const std::string& pix_fmt) {
  std::vector<std::string> sums;
  const std::string list = file + ".framemd5";
  Ffmpeg({"-i", "file:" + file, "-pix_fmt", pix_fmt, "-f", "framemd5", "file:" + list});
  std::istringstream lines(ReadFile(list));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line[0] != '#') sums.push_back(line.substr(line.rfind(',') + 1));
  }
  return sums;
}

// Every lossless format ffmpeg can write here: the adapter reads it through
// libavformat, and x264 encoding it losslessly (in the source's own colour
// layout) gives back exactly the frames ffmpeg decodes from the source.
TEST_F(t_ToolsetTest, LavfInputIsChosenOnlyWhereItDecodesEveryFrameExactly) {
  struct t_Format {
    std::vector<std::string> codec;  // ffmpeg's options for the clip
    const char* csp;                 // x264's lossless output layout
    const char* compare;             // the pixel format both are compared in
  };
  const t_Format formats[] = {
      {{"rawvideo", "-pix_fmt", "bgr24"}, "rgb", "gbrp"},
      {{"rawvideo", "-pix_fmt", "yuv420p"}, "i420", "yuv420p"},
      {{"rawvideo", "-pix_fmt", "yuyv422"}, "i422", "yuv422p"},
      {{"huffyuv"}, "rgb", "gbrp"},
      {{"huffyuv", "-pix_fmt", "yuv422p"}, "i422", "yuv422p"},
      {{"ffvhuff"}, "rgb", "gbrp"},
      {{"ffvhuff", "-pix_fmt", "yuv420p"}, "i420", "yuv420p"},
      {{"utvideo"}, "rgb", "gbrp"},
      {{"utvideo", "-pix_fmt", "gbrap"}, "rgb", "gbrp"},
      {{"utvideo", "-pix_fmt", "yuv420p"}, "i420", "yuv420p"},
      {{"utvideo", "-pix_fmt", "yuv422p"}, "i422", "yuv422p"},
  };
  for (const t_Format& format : formats) {
    std::string name;
    for (const std::string& part : format.codec) name += part + " ";
    SCOPED_TRACE(name);
    const std::string clip = Path("clip.avi");
    std::vector<std::string> make = {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-frames:v", "12", "-c:v"};
    make.insert(make.end(), format.codec.begin(), format.codec.end());
    make.insert(make.end(), {"-f", "avi", "file:" + clip});
    Ffmpeg(make);
    EXPECT_EQ(X264Demuxer(clip), "lavf");
    const t_RunResult run = RunTool(Tool("x264.exe"), {"--qp", "0", "--preset", "ultrafast", "--output-csp", format.csp,
                                                       "--quiet", "--output", Path("out.mkv"), clip});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<std::string> source = FrameChecksums(clip, format.compare);
    const std::vector<std::string> encoded = FrameChecksums(Path("out.mkv"), format.compare);
    ASSERT_EQ(source.size(), 12u);
    ASSERT_EQ(encoded.size(), source.size());
    EXPECT_EQ(encoded.front(), source.front());
    EXPECT_EQ(encoded.back(), source.back());
    EXPECT_EQ(encoded, source);
  }
  // Lagarith (which nothing here can write, so nothing can check) keeps
  // x264's own input, as does anything that is not a readable AVI file.
  // A HuffYUV clip whose headers name Lagarith stands for one.
  Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-frames:v", "2", "-c:v", "huffyuv", "-f", "avi",
          "file:" + Path("lags.avi")});
  std::string bytes = ReadFile(Path("lags.avi"));
  for (size_t at = bytes.find("HFYU"); at != std::string::npos && at < 4096; at = bytes.find("HFYU", at)) {
    bytes.replace(at, 4, "LAGS");
  }
  WriteFile(Path("lags.avi"), bytes);
  EXPECT_EQ(ProbeValue(Path("lags.avi"), "stream=codec_tag_string", "v:0"), "LAGS");
  EXPECT_EQ(X264Demuxer(Path("lags.avi")), "");
  WriteFile(Path("text.avi"), "RIFF, but no more");
  EXPECT_EQ(X264Demuxer(Path("text.avi")), "");
  EXPECT_EQ(X264Demuxer(Path("missing.avi")), "");
}

}  // namespace
}  // namespace mox::toolset::test
