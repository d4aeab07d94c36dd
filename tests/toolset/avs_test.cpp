// SPDX-License-Identifier: GPL-2.0-or-later
// makeAVIS.exe, x264.exe and x264_10.exe on AviSynth scripts, through the
// AviSynth+ that scripts/setup builds (.deps/linux/avisynth), found by the
// dynamic loader through LD_LIBRARY_PATH as a user's installed one would be
// found in the system's folders. A table of scripts that need no plugin:
// the wrapper's headers, the sound's format and samples, and the encoded
// frames' count, size and rate; errors in AviSynth's words; pictures of
// every pixel type the encoder takes, upright and in their colours.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "intake/probe.h"
#include "sys/text.h"
#include "tests/toolset/support.h"
#include "tools/toolset/avs_script.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace mox::toolset::test {
namespace {

// Runs the command-line tools as child processes on small generated scripts and checks what they
// leave: exit code, error text and output files. The fixture writes scripts into the test's
// scratch folder and points the child's library path at the built AviSynth+, so a test that calls
// RunTool itself has to pass those options itself. Sound is checked by a small WAV reader whose
// result is compared field by field with a table, while video is measured by probing or decoding
// the encoded file. The closing test starts no tool and checks the pixel type mapping by calling
// it directly.
const std::string kAvisynthDir = KE_AVISYNTH_LIB_DIR;

class t_ScriptTest : public t_ToolsetTest {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so without the library neither the base class's setup nor the
    // test body runs, and the test counts as skipped rather than failed.
    if (!Exists(kAvisynthDir + "/libavisynth.so"))
      GTEST_SKIP() << "AviSynth+ is not built (no " << kAvisynthDir
                   << "/libavisynth.so): scripts/setup builds it from avisynthplus-3.7.5.tar.gz, "
                      "which it did not find";
    t_ToolsetTest::SetUp();
  }
  t_RunOptions WithAvisynth() const {
    t_RunOptions options;
    options.env["LD_LIBRARY_PATH"] = kAvisynthDir;
    return options;
  }
  // The usual way to start a tool here. Tests that need another working folder or library path
  // call RunTool with their own options instead.
  t_RunResult Run(const std::string& tool, const std::vector<std::string>& args) {
    return RunTool(Tool(tool), args, WithAvisynth());
  }
  // Returns the full path, so the script can be handed to a tool whatever folder that tool runs
  // in.
  std::string Script(const std::string& name, const std::string& text) {
    WriteFile(Path(name), text + "\n");
    return Path(name);
  }
};

// Takes the highest byte first and shifts it up, so the bytes 10 27 00 00 give 0x2710, which is
// 10000. The cast to uint8_t stops a negative char from filling the upper bits, and at() throws
// past the end of the string instead of reading beyond it.
uint32_t Le32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes.at(at + static_cast<size_t>(i)));
  return v;
}
uint16_t Le16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes.at(at)) | static_cast<uint8_t>(bytes.at(at + 1)) << 8);
}

// What a WAV file written by makeAVIS says of itself, and its samples as
// numbers from -1 to 1, channel by channel.
struct t_Wav {
  uint16_t tag = 0;  // the real format: 1 PCM, 3 float (the extensible format's sub-format)
  bool extensible = false;
  uint16_t channels = 0, bits = 0;
  uint32_t rate = 0, mask = 0;
  uint64_t samples = 0;  // per channel
  std::vector<std::vector<double>> values;
};

// Walks the chunks in file order. A wrong RIFF header records a failure and returns an empty
// t_Wav, so callers must check that there are values before indexing them.
t_Wav ReadWav(const std::string& path) {
  const std::string bytes = ReadFile(path);
  t_Wav wav;
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    ADD_FAILURE() << path << " is not a WAV file";
    return wav;
  }
  // The RIFF size field leaves out its own four bytes and the four of the tag before it, hence the
  // 8.
  EXPECT_EQ(Le32(bytes, 4), bytes.size() - 8) << "RIFF size";
  size_t at = 12;
  // A chunk needs a complete 8-byte header, so a shorter tail ends the walk.
  while (at + 8 <= bytes.size()) {
    const std::string id = bytes.substr(at, 4);
    const uint32_t size = Le32(bytes, at + 4);
    const size_t data = at + 8;
    if (id == "fmt ") {
      wav.tag = Le16(bytes, data);
      wav.channels = Le16(bytes, data + 2);
      wav.rate = Le32(bytes, data + 4);
      wav.bits = Le16(bytes, data + 14);
      // One sample for all channels together: 6 channels of 24 bits make a block of 18 bytes.
      EXPECT_EQ(Le16(bytes, data + 12), wav.channels * wav.bits / 8) << "block align";
      // 0xFFFE marks the extensible record, which carries the speaker mask at offset 20 and the
      // sub-format's identifier at 24. The first two bytes of that identifier are the real format
      // tag, so it replaces the marker and the sample decoding below need not know which kind of
      // record it was.
      if (wav.tag == 0xFFFE) {
        wav.extensible = true;
        wav.mask = Le32(bytes, data + 20);
        wav.tag = Le16(bytes, data + 24);
      }
    } else if (id == "data") {
      // Relies on the format chunk having come first. Without it channels and bits are still 0,
      // the block is 0, and the guard below gives no samples instead of dividing by zero.
      const size_t block = static_cast<size_t>(wav.channels) * wav.bits / 8;
      EXPECT_LE(data + size, bytes.size());
      wav.samples = block ? size / block : 0;
      wav.values.assign(wav.channels, {});
      for (uint64_t s = 0; s < wav.samples; ++s) {
        for (uint16_t c = 0; c < wav.channels; ++c) {
          // Samples are interleaved by channel. With 6 channels of 24 bits, sample 2 of channel 3
          // lies 2 * 18 + 3 * 3 = 45 bytes into the data.
          const size_t p = data + s * block + c * wav.bits / 8;
          double v = 0;
          if (wav.tag == 3) {
            // The bits are read as a little-endian integer and copied into a float, which avoids
            // an unaligned or wrongly typed read from the string.
            const uint32_t raw = Le32(bytes, p);
            float f;
            std::memcpy(&f, &raw, 4);
            v = f;
          } else if (wav.bits == 8) {
            // 8-bit WAV samples are unsigned with silence at 128, unlike the wider ones: 0 becomes
            // -1 and 255 becomes about 0.992.
            v = (static_cast<uint8_t>(bytes[p]) - 128) / 128.0;
          } else if (wav.bits == 16) {
            v = static_cast<int16_t>(Le16(bytes, p)) / 32768.0;
          } else if (wav.bits == 24) {
            // The three bytes go into the upper 24 bits of the word so that their sign bit becomes
            // the word's own: 0x800000 turns into 0x80000000, which divided by 2^31 is -1. Placed
            // in the lower bits, negative samples would come out as large positive ones.
            const int32_t raw = static_cast<int32_t>(static_cast<uint32_t>(Le16(bytes, p)) << 8 |
                                                     static_cast<uint32_t>(static_cast<uint8_t>(bytes[p + 2])) << 24);
            v = raw / 2147483648.0;
          } else {
            v = static_cast<int32_t>(Le32(bytes, p)) / 2147483648.0;
          }
          wav.values[c].push_back(v);
        }
      }
    }
    // Chunks start at even offsets and the size field does not count the padding byte, so a chunk
    // of 5 bytes moves the position by 6. Without this, the next header would be read one byte
    // early.
    at = data + size + (size & 1);
  }
  return wav;
}

// An empty channel gives 0, the same as silence, so this value alone does not show that any sound
// was read; the sample count has to be checked as well.
double Rms(const std::vector<double>& values) {
  double sum = 0;
  for (const double v : values) sum += v * v;
  return values.empty() ? 0 : std::sqrt(sum / values.size());
}

struct t_Sound {
  uint32_t rate;
  uint16_t channels;
  uint16_t bits;
  uint16_t tag;       // 1 PCM, 3 float
  uint32_t mask;      // 0: a plain format record
  // Follows from the clip's length: 50 frames at 30000/1001 per second last 50 * 1001 / 30000
  // seconds, which at 48000 Hz is 80080 samples.
  uint64_t samples;   // per channel
  double rms;         // of the first channel: 0 silence, 0.7071 a full-scale sine
};

// One script and its expected results. The frame rate is the fraction rate / scale, kept in lowest
// terms because it is also compared as text with ffprobe's output. Trim includes both ends, so
// Trim(10, 19) leaves 10 frames. When audio is false the sound record is left zeroed and is not
// looked at.
struct t_ScriptCase {
  const char* name;
  const char* text;
  int width, height;
  unsigned rate, scale;
  int frames;
  bool audio;
  t_Sound sound;
};

// Scripts that need no plugin, with what they give.
const t_ScriptCase kScripts[] = {
    {"colorbars_tone", R"(ColorBars(width=320, height=240, pixel_type="YV12").Trim(0, 49))", 320, 240, 30000,
     1001, 50, true, {48000, 2, 32, 3, 0x3, 80080, 0.7071}},
    {"blankclip", R"(BlankClip(length=24, width=160, height=120, pixel_type="YV12", fps=24, audio_rate=44100, \
                     channels=2, sample_type="16bit", color=$FF0000))",
     160, 120, 24, 1, 24, true, {44100, 2, 16, 1, 0, 44100, 0}},
    {"trim", R"(ColorBars(width=160, height=120, pixel_type="YUY2").Trim(10, 19).ConvertAudioTo16bit())", 160,
     120, 30000, 1001, 10, true, {48000, 2, 16, 1, 0, 16016, 0.7071}},
    {"odd_rate", R"(BlankClip(length=7, width=96, height=64, pixel_type="YV12", fps=12345, fps_denominator=1001).KillAudio())",
     96, 64, 12345, 1001, 7, false, {}},
    {"ten_bit", R"(ColorBars(width=160, height=120, pixel_type="YUV420P10").Trim(0, 9).ConvertAudioTo8bit())", 160,
     120, 30000, 1001, 10, true, {48000, 2, 8, 1, 0, 16016, 0.7071}},
    {"rgb32", R"(ColorBars(width=160, height=120, pixel_type="RGB32").Trim(0, 9).ConvertAudioTo32bit())", 160, 120,
     30000, 1001, 10, true, {48000, 2, 32, 1, 0x3, 16016, 0.7071}},
    // 5.1 in the side-speaker layout, which the WAV file's mask keeps.
    {"surround", R"(v = BlankClip(length=10, width=96, height=64, pixel_type="YV12", fps=25)
a = Tone(length=0.4, frequency=440, samplerate=48000, channels=6, type="Sine")
AudioDub(v, a).ConvertAudioTo24bit().SetChannelMask(true, $60F))",
     96, 64, 25, 1, 10, true, {48000, 6, 24, 1, 0x60F, 19200, 0.7071}},
};

// Takes each script through three independent runs: an AVI wrapper, a WAV file, and an encode that
// reads the script itself, not the wrapper. An ASSERT that fails returns from the whole test, so
// the remaining rows are then not tried.
TEST_F(t_ScriptTest, ScriptsGiveTheirWrapperSoundAndFrames) {
  for (const t_ScriptCase& c : kScripts) {
    SCOPED_TRACE(c.name);
    const std::string script = Script(std::string(c.name) + ".avs", c.text);
    const std::string avi = Path(std::string(c.name) + ".avi");
    t_RunResult run = Run("makeAVIS.exe", {"-i", script, "-v", avi, "-s", "2"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const t_SourceInfo info = ProbeSource(mox::sys::FromUtf8(avi), true);
    EXPECT_TRUE(info.video_supported);
    // The four characters as a little-endian number: 0x41 'A' is the lowest byte and 0x53 'S' the
    // highest.
    EXPECT_EQ(info.video_compression, 0x53495641u);  // "AVIS"
    EXPECT_EQ(info.width, static_cast<uint32_t>(c.width));
    EXPECT_EQ(info.height, static_cast<uint32_t>(c.height));
    EXPECT_EQ(info.rate, c.rate);
    EXPECT_EQ(info.rate_scale, c.scale);
    EXPECT_EQ(info.frame_count, static_cast<uint32_t>(c.frames));
    EXPECT_EQ(info.has_audio, c.audio);
    // The same file probed with the second argument false must be refused, so the wrapper passes
    // as video only where the caller asks for it.
    EXPECT_FALSE(ProbeSource(mox::sys::FromUtf8(avi), false).video_supported) << "only as a script's wrapper";

    const std::string wav = Path(std::string(c.name) + ".wav");
    run = Run("makeAVIS.exe", {"-i", script, "-a", wav, "-p"});
    if (!c.audio) {
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_NE(run.err.find("has no sound"), std::string::npos) << run.err;
      EXPECT_FALSE(Exists(wav));
    } else {
      ASSERT_EQ(run.exit_code, 0) << run.err;
      const t_Wav got = ReadWav(wav);
      EXPECT_EQ(got.rate, c.sound.rate);
      EXPECT_EQ(got.channels, c.sound.channels);
      EXPECT_EQ(got.bits, c.sound.bits);
      EXPECT_EQ(got.tag, c.sound.tag);
      EXPECT_EQ(got.extensible, c.sound.mask != 0);
      EXPECT_EQ(got.mask, c.sound.mask);
      EXPECT_EQ(got.samples, c.sound.samples);
      EXPECT_EQ(info.audio_format, c.sound.tag) << "the wrapper's audio stream has the WAV file's format";
      EXPECT_EQ(info.audio_bits, c.sound.bits);
      ASSERT_FALSE(got.values.empty());
      // The tolerance leaves room for the rounding of the 8-bit conversion and for a clip that
      // does not end on a whole period of the tone.
      EXPECT_NEAR(Rms(got.values[0]), c.sound.rms, 0.01);
    }

    const std::string mp4 = Path(std::string(c.name) + ".mp4");
    run = Run("x264.exe", {"--preset", "ultrafast", "--quiet", "--output", mp4, script});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(ProbeValue(mp4, "stream=width,height", "v:0"), std::to_string(c.width) + "\n" +
                                                                std::to_string(c.height));
    // Has ffprobe decode and count the frames instead of taking the number from the container.
    // This is the raw output, so the expected text ends in a newline, unlike the ProbeValue
    // comparisons.
    EXPECT_EQ(Ffprobe({"-count_frames", "-select_streams", "v:0", "-show_entries", "stream=nb_read_frames", "-of",
                       "default=noprint_wrappers=1:nokey=1", "file:" + mp4}),
              std::to_string(c.frames) + "\n");
    EXPECT_EQ(ProbeValue(mp4, "stream=avg_frame_rate", "v:0"), std::to_string(c.rate) + "/" + std::to_string(c.scale));
  }
}

// A script in a folder of its own that imports another by a name relative
// to itself, from a working folder elsewhere; and the 10-bit encoder.
TEST_F(t_ScriptTest, AScriptImportingAnotherEncodesAtTenBits) {
  Script("inner.avs", R"(ColorBars(width=96, height=64, pixel_type="YV24").Trim(0, 4))");
  const std::string outer = Script("outer.avs", R"(Import("inner.avs").Trim(0, 2))");
  t_RunOptions options = WithAvisynth();
  // With the working folder at the root, a plain search for inner.avs there would fail, so the
  // import has to be resolved from the outer script's folder.
  options.folder = "/";
  const t_RunResult run =
      RunTool(Tool("x264_10.exe"), {"--preset", "ultrafast", "--quiet", "--output", Path("o.mp4"), outer}, options);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Three frames show that the outer Trim acted on the five imported ones, and the format shows
  // that the 8-bit 4:4:4 source became 10-bit 4:2:0.
  EXPECT_EQ(ProbeValue(Path("o.mp4"), "stream=profile,pix_fmt,nb_frames", "v:0"), "High 10\nyuv420p10le\n3");
}

// Each failure is a line naming its reason, in AviSynth's own words where
// AviSynth has them; no file is left behind.
TEST_F(t_ScriptTest, ErrorsAreSaidInWords) {
  const struct {
    const char* name;
    const char* text;
    // Separate from the encoder's flag because the two can differ: float pictures can be wrapped
    // but not encoded.
    bool wrapper_fails;  // makeAVIS -v
    bool encoder_fails;  // x264.exe
    // Fragments that must all appear in the message of whichever tool fails, so both tools have to
    // give the same reason.
    std::vector<const char*> words;
  } cases[] = {
      {"syntax", "a = ColorBars(\nreturn a", true, true, {"Script error: syntax error", "line 1"}},
      {"number", "42", true, true, {"returns an integer, not a clip"}},
      {"missing_import", "Import(\"no_such_other.avs\")", true, true, {"Import:", "no_such_other.avs"}},
      {"unknown_filter", "ColorBars().NoSuchFilter()", true, true, {"There is no function named 'NoSuchFilter'", "line 1"}},
      {"sound_only", "Tone(length=1.0)", true, true, {"has no video"}},
      {"float_pictures", "ColorBars(width=64, height=48, pixel_type=\"YUV420PS\").Trim(0, 1)", false, true,
       {"32-bit float", "ConvertBits(16)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string script = Script(std::string(c.name) + ".avs", c.text);
    const t_RunResult wrapper = Run("makeAVIS.exe", {"-i", script, "-v", Path("w.avi"), "-s", "2"});
    const t_RunResult encoder = Run("x264.exe", {"--quiet", "--output", Path("o.mp4"), script});
    EXPECT_EQ(wrapper.exit_code, c.wrapper_fails ? 1 : 0) << wrapper.err;
    EXPECT_EQ(encoder.exit_code, c.encoder_fails ? 1 : 0) << encoder.err;
    for (const t_RunResult* run : {&wrapper, &encoder}) {
      if (run->exit_code == 0) continue;
      // Exactly one newline means one line of error, with no extra output around it.
      EXPECT_EQ(std::count(run->err.begin(), run->err.end(), '\n'), 1) << run->err;
      for (const char* word : c.words) EXPECT_NE(run->err.find(word), std::string::npos) << run->err;
    }
    EXPECT_EQ(Exists(Path("w.avi")), !c.wrapper_fails);
    EXPECT_FALSE(Exists(Path("o.mp4")));
    // Both tools write to the same names in every row, so a wrapper left by a successful row would
    // make the next row's check for no file fail.
    std::remove(Path("w.avi").c_str());
  }
  // A folder by a script's name (AviSynth's Import would end the process).
  std::filesystem::create_directory(Path("folder.avs"));
  const t_RunResult folder = Run("makeAVIS.exe", {"-i", Path("folder.avs"), "-a", Path("a.wav")});
  EXPECT_EQ(folder.exit_code, 1);
  EXPECT_NE(folder.err.find("no such file"), std::string::npos) << folder.err;
}

// A script AviSynth does not survive (a function calling itself without end
// overflows its stack): the tool still says, in its last line, what died.
TEST_F(t_ScriptTest, AScriptThatCrashesAvisynthIsNamed) {
  const std::string script = Script("recurse.avs", "function f(n) { return f(n + 1) }\nf(0)");
  for (const char* tool : {"makeAVIS.exe", "x264.exe"}) {
    SCOPED_TRACE(tool);
    const t_RunResult run = Run(tool, std::string(tool) == "x264.exe"
                                          ? std::vector<std::string>{"--quiet", "--output", Path("o.mp4"), script}
                                          : std::vector<std::string>{"-i", script, "-v", Path("w.avi"), "-s", "2"});
    // Any nonzero code will do, since the process dies abnormally; the ordinary errors above are
    // held to exactly 1.
    EXPECT_NE(run.exit_code, 0);
    EXPECT_NE(run.err.find(std::string(tool) + ": crashed inside AviSynth while it ran the script " + script),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(Exists(Path("o.mp4")));
    EXPECT_FALSE(Exists(Path("w.avi")));
  }
}

// Calls RunTool directly because Run would add the AviSynth folder. The fixture's SetUp still
// applies, so this test too is skipped when the library has not been built.
TEST_F(t_ScriptTest, WithoutAvisynthTheToolsSaySo) {
  const std::string script = Script("bars.avs", "ColorBars().Trim(0, 1)");
  t_RunOptions options;
  options.env["LD_LIBRARY_PATH"] = scratch;  // nothing there
  for (const char* tool : {"makeAVIS.exe", "x264.exe"}) {
    SCOPED_TRACE(tool);
    const t_RunResult run = RunTool(Tool(tool), std::string(tool) == "x264.exe"
                                                    ? std::vector<std::string>{"--output", Path("o.mp4"), script}
                                                    : std::vector<std::string>{"-i", script, "-v", Path("w.avi")},
                                    options);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("AviSynth is not installed (libavisynth.so"), std::string::npos) << run.err;
  }
}

// Every pixel type the encoder takes: red above black, decoded back red on
// top (rows upright, red and blue not swapped, U and V not swapped).
TEST_F(t_ScriptTest, EveryPixelTypeEncodesUprightInItsColours) {
  // Two clips of 64x32 stacked make a 64x64 picture, with red in rows 0 to 31 and black in rows 32
  // to 63.
  const std::string base =
      "StackVertical(BlankClip(length=2, width=64, height=32, color=$FF0000), "
      "BlankClip(length=2, width=64, height=32, color=$000000)).KillAudio()";
  const char* const conversions[] = {
      "ConvertToYV12()",        "ConvertToYUY2()",          "ConvertToYV16()",
      "ConvertToYV24()",        "ConvertToYV12().ConvertBits(10)", "ConvertToYV16().ConvertBits(12)",
      "ConvertToYV24().ConvertBits(16)", "ConvertToRGB24()", "ConvertToRGB32()",
      "ConvertToPlanarRGB()",   "ConvertToPlanarRGB().ConvertBits(16)", "ConvertToRGB64()",
      "ConvertToYUVA420()",
  };
  for (const char* conversion : conversions) {
    SCOPED_TRACE(conversion);
    const std::string script = Script("p.avs", base + "." + conversion);
    // A quantiser of 0 and 4:4:4 output keep the encoder from adding noticeable colour loss, so a
    // wrong pixel points to how the script's planes were read.
    const t_RunResult run =
        Run("x264.exe", {"--qp", "0", "--preset", "ultrafast", "--quiet", "--output-csp", "i444", "--output",
                         Path("p.mp4"), script});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    Ffmpeg({"-i", "file:" + Path("p.mp4"), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24",
            "file:" + Path("p.rgb")});
    const std::string rgb = ReadFile(Path("p.rgb"));
    // Three bytes a pixel, 12288 in all. Checked with ASSERT because the lambda below indexes the
    // string without a bounds check.
    ASSERT_EQ(rgb.size(), 64u * 64u * 3u);
    // Rows run from the top, 64 pixels of three bytes each: pixel(32, 10, 0) is byte (10 * 64 +
    // 32) * 3 = 2016.
    auto pixel = [&rgb](int x, int y, int c) { return static_cast<uint8_t>(rgb[(y * 64 + x) * 3 + c]); };
    // Rows 10 and 54 lie well inside the two halves, away from the seam. An upside-down picture
    // would be black here, and swapped red and blue would fail both the first and the third check.
    // The limits are loose because the YUV conversions do not return exact values.
    EXPECT_GT(pixel(32, 10, 0), 180);
    EXPECT_LT(pixel(32, 10, 1), 80);
    EXPECT_LT(pixel(32, 10, 2), 80);
    for (int c = 0; c < 3; ++c) EXPECT_LT(pixel(32, 54, c), 30) << "channel " << c << " below";
  }
}

// Uses no fixture, so it runs even where AviSynth+ has not been built.
TEST(ScriptPixelFormat, EveryAvisynthTypeMapsToTheFormatOfItsPlanes) {
  const struct {
    // Unsigned because most of these values have the top bit set and would not fit an int in a
    // braced list; the call below casts them back to the signed type it takes.
    unsigned type;
    // -1 means the type is refused. It cannot be 0, since AV_PIX_FMT_YUV420P has that value.
    int av_format;
    int planes;
    // True for the packed RGB types, whose rows AviSynth stores from the bottom up; planar RGB and
    // the YUV types start at the top.
    bool bottom_up;
  } cases[] = {
      {0xA0000008, AV_PIX_FMT_YUV420P, 3, false},      // YV12
      {0xA0000010, AV_PIX_FMT_YUV420P, 3, false},      // I420
      {0xA000030B, AV_PIX_FMT_YUV444P, 3, false},      // YV24
      {0xA0000308, AV_PIX_FMT_YUV422P, 3, false},      // YV16
      {0xA0000309, AV_PIX_FMT_YUV411P, 3, false},      // YV411
      {0xE0000000, AV_PIX_FMT_GRAY8, 1, false},        // Y8
      {0xA0050008, AV_PIX_FMT_YUV420P10LE, 3, false},  // YUV420P10
      {0xA0070308, AV_PIX_FMT_YUV422P14LE, 3, false},  // YUV422P14
      {0xA001030B, AV_PIX_FMT_YUV444P16LE, 3, false},  // YUV444P16
      {0xE0060000, AV_PIX_FMT_GRAY12LE, 1, false},     // Y12
      {0x50000001, AV_PIX_FMT_BGR24, 1, true},         // RGB24
      {0x50000002, AV_PIX_FMT_BGRA, 1, true},          // RGB32
      {0x50010001, AV_PIX_FMT_BGR48LE, 1, true},       // RGB48
      {0x50010002, AV_PIX_FMT_BGRA64LE, 1, true},      // RGB64
      {0x60000004, AV_PIX_FMT_YUYV422, 1, false},      // YUY2
      {0x90000001, AV_PIX_FMT_GBRP, 3, false},         // RGBP
      {0x90050001, AV_PIX_FMT_GBRP10LE, 3, false},     // RGBP10
      {0x90000002, AV_PIX_FMT_GBRP, 3, false},         // RGBAP: alpha left out
      {0x88000008, AV_PIX_FMT_YUV420P, 3, false},      // YUVA420: alpha left out
      {0xA0020008, -1, 0, false},                      // YUV420PS
      {0x90020001, -1, 0, false},                      // RGBPS
      {0, -1, 0, false},
  };
  for (const auto& c : cases) {
    // Printed in decimal on a failure: 0xA0000008 shows as 2684354568.
    SCOPED_TRACE(c.type);
    const t_ScriptFormat format = ScriptPixelFormat(static_cast<int>(c.type));
    EXPECT_EQ(format.av_format, c.av_format);
    EXPECT_EQ(format.plane_count, c.planes);
    EXPECT_EQ(format.bottom_up, c.bottom_up);
  }
}

}  // namespace
}  // namespace mox::toolset::test
