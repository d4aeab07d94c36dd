// SPDX-License-Identifier: GPL-2.0-or-later
// The encoder's colours: the description every result carries, and pixels
// that match it, from RGB and YUV sources, at both depths, when a resize
// takes an HD clip to SD, and when the options set the description
// themselves. The results' first pictures are decoded to RGB by ffmpeg in a
// named matrix and compared with the source's.
#include <cmath>

#include "tests/toolset/support.h"

namespace mox::toolset::test {
namespace {

class t_Colour : public t_ToolsetTest {
 protected:
  // A 3-frame clip of colour bars (saturated colours show a wrong matrix
  // most) in `pixel_format`, raw video in an AVI file.
  std::string MakeBars(const std::string& name, int width, int height, const std::string& pixel_format) {
    const std::string path = Path(name);
    Ffmpeg({"-f", "lavfi", "-i", "smptehdbars=size=" + std::to_string(width) + "x" + std::to_string(height) +
           ":rate=10", "-frames:v", "3", "-c:v", pixel_format == "v210" ? "v210" : "rawvideo", "-pix_fmt",
           pixel_format == "v210" ? "yuv422p10le" : pixel_format, "file:" + path});
    return path;
  }

  // The first picture of `file` as RGB, `width` x `height`, its YUV read in
  // `matrix` and `range` when given (ffmpeg's scale filter names).
  std::string Rgb(const std::string& file, int width, int height, const std::string& matrix = std::string(),
                  const std::string& range = "tv") {
    std::string filter = "scale=" + std::to_string(width) + ":" + std::to_string(height) +
                         ":flags=bicubic+accurate_rnd+full_chroma_int";
    if (!matrix.empty()) filter += ":in_color_matrix=" + matrix + ":in_range=" + range;
    const std::string out = Path("rgb.raw");
    Ffmpeg({"-i", "file:" + file, "-frames:v", "1", "-vf", filter + ",format=rgb24", "-f", "rawvideo",
            "file:" + out});
    return ReadFile(out);
  }

  static double Psnr(const std::string& a, const std::string& b) {
    if (a.size() != b.size() || a.empty()) return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      const double d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
      sum += d * d;
    }
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * a.size() / sum);
  }

  t_RunResult Encode(const std::string& tool, const std::string& source, std::vector<std::string> options) {
    std::vector<std::string> args = {"--preset", "fast", "--crf", "14", "--quiet", "--no-progress"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"--output", Path("v.mp4"), source});
    return RunTool(Tool(tool), args);
  }

  std::string Description() {
    return ProbeValue(Path("v.mp4"), "stream=color_space,color_primaries,color_transfer,color_range", "v:0");
  }
};

TEST_F(t_Colour, EveryResultIsDescribedAndItsPixelsFollowTheDescription) {
  struct t_Case {
    const char* name;
    const char* tool;
    int width, height;
    const char* source_format;
    std::vector<std::string> options;
    int out_width, out_height;
    const char* description;  // range, matrix, transfer, primaries (ffprobe's order, sorted by key)
    const char* matrix;       // the one its pixels are in (ffmpeg's scale filter name)
    const char* wrong;        // the other one: a clearly lower PSNR
    const char* range;
    const char* source_matrix;  // a YUV source's, by its size; empty for RGB
  } cases[] = {
      {"RGB SD", "x264.exe", 320, 240, "bgr24", {}, 320, 240, "tv\nsmpte170m\nbt709\nbt709", "bt601", "bt709",
       "tv", ""},
      {"RGB HD, 10-bit", "x264_10.exe", 1280, 720, "bgr24", {}, 1280, 720, "tv\nbt709\nbt709\nbt709", "bt709",
       "bt601", "tv", ""},
      {"RGB with alpha", "x264.exe", 320, 240, "bgra", {}, 320, 240, "tv\nsmpte170m\nbt709\nbt709", "bt601",
       "bt709", "tv", ""},
      {"RGB HD scaled to SD", "x264.exe", 1280, 720, "rgb24",
       {"--video-filter", "resize:width=320,height=180,method=spline"}, 320, 180,
       "tv\nsmpte170m\nbt709\nbt709", "bt601", "bt709", "tv", ""},
      {"YUV HD scaled to SD", "x264.exe", 1280, 720, "v210",
       {"--video-filter", "resize:width=320,height=180,method=spline"}, 320, 180,
       "tv\nsmpte170m\nsmpte170m\nsmpte170m", "bt601", "bt709", "tv", "bt709"},
      {"YUV SD kept", "x264_10.exe", 320, 240, "yuyv422", {}, 320, 240, "tv\nsmpte170m\nsmpte170m\nsmpte170m",
       "bt601", "bt709", "tv", "bt601"},
      {"the options' matrix wins", "x264.exe", 320, 240, "bgr24", {"--colormatrix", "bt709"}, 320, 240,
       "tv\nbt709\nbt709\nbt709", "bt709", "bt601", "tv", ""},
      {"the options' matrix wins over a YUV source's", "x264.exe", 320, 240, "yuv420p",
       {"--colormatrix", "bt709", "--colorprim", "bt470bg", "--transfer", "smpte170m"}, 320, 240,
       "tv\nbt709\nsmpte170m\nbt470bg", "bt709", "bt601", "tv", "bt601"},
      {"full range asked for", "x264.exe", 1280, 720, "bgr24", {"--range", "pc"}, 1280, 720,
       "pc\nbt709\nbt709\nbt709", "bt709", "bt601", "pc", ""},
  };
  for (const t_Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = MakeBars(std::string(c.source_format) + ".avi", c.width, c.height, c.source_format);
    const t_RunResult run = Encode(c.tool, source, c.options);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(Description(), c.description);
    const std::string reference = Rgb(source, c.out_width, c.out_height, c.source_matrix);
    const double right = Psnr(Rgb(Path("v.mp4"), c.out_width, c.out_height, c.matrix, c.range), reference);
    const double wrong = Psnr(Rgb(Path("v.mp4"), c.out_width, c.out_height, c.wrong, c.range), reference);
    EXPECT_GT(right, 30) << "decoded in " << c.matrix;
    EXPECT_GT(right, wrong + 3) << "decoded in " << c.matrix << " and in " << c.wrong;
  }
}

TEST_F(t_Colour, InputRangeSaysHowAYuvSourceIsRead) {
  // Full-range YUV read as such keeps its black and white; the result is
  // limited range like any other.
  const std::string source = Path("full.avi");
  Ffmpeg({"-f", "lavfi", "-i", "smptehdbars=size=320x240:rate=10", "-frames:v", "3", "-vf",
          "scale=out_range=pc:out_color_matrix=bt601", "-c:v", "rawvideo", "-pix_fmt", "yuv420p", "file:" + source});
  const std::string reference = Rgb(source, 320, 240, "bt601", "pc");
  double psnr[2] = {0, 0};
  const char* const ranges[2] = {"pc", "tv"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(ranges[i]);
    const t_RunResult run = Encode("x264.exe", source, {"--input-range", ranges[i]});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(ProbeValue(Path("v.mp4"), "stream=color_range", "v:0"), "tv");
    psnr[i] = Psnr(Rgb(Path("v.mp4"), 320, 240, "bt601", "tv"), reference);
  }
  EXPECT_GT(psnr[0], 30);
  EXPECT_GT(psnr[0], psnr[1] + 3) << "read as full range and as limited range";
}

TEST_F(t_Colour, MatricesThatCannotBeMadeAndBadRangesAreRefused) {
  const std::string source = MakeBars("rgb.avi", 64, 48, "bgr24");
  const t_RunResult ycgco = Encode("x264.exe", source, {"--colormatrix", "YCgCo"});
  EXPECT_EQ(ycgco.exit_code, 1);
  EXPECT_NE(ycgco.err.find("--colormatrix YCgCo"), std::string::npos) << ycgco.err;
  EXPECT_FALSE(Exists(Path("v.mp4")));
  const t_RunResult range = Encode("x264.exe", source, {"--range", "full"});
  EXPECT_EQ(range.exit_code, 2);
  EXPECT_NE(range.err.find("--range: auto, tv or pc"), std::string::npos) << range.err;
}

}  // namespace
}  // namespace mox::toolset::test
