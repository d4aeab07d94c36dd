// SPDX-License-Identifier: GPL-2.0-or-later
// The AAC encoder's command line and the quality scale.
#include <gtest/gtest.h>

#include "tools/toolset/naac_options.h"

namespace mox::toolset {
namespace {

using t_Args = std::vector<std::string>;
// Tests the option parser and the quality scale as plain function calls, without starting an
// encoder. Tables of argument lists go through ParseNaacOptions: accepted ones are compared field
// by field, refused ones must return false with an error that contains the given words. Most rows
// show only the options under test, and With adds the input and output files.
const t_Args kFiles = {"-if", "a.wav", "-of", "a.mp4"};

// The files come last, so an option without its value would be followed by "-if" and not by the
// end of the list. The rows for a missing value or file therefore spell out their whole list.
t_Args With(t_Args head) {
  head.insert(head.end(), kFiles.begin(), kFiles.end());
  return head;
}

TEST(NaacOptions, AcceptsThePresetOptions) {
  struct t_Case {
    t_Args args;
    bool use_quality;
    double quality;
    uint32_t bitrate;
    bool cbr;
    t_AacProfile profile;
  } cases[] = {
      {With({}), true, 0.5, 0, false, t_AacProfile::Auto},
      {With({"-q", "0.5"}), true, 0.5, 0, false, t_AacProfile::Auto},
      {With({"-q", "1.0"}), true, 1.0, 0, false, t_AacProfile::Auto},
      {With({"-q", "0"}), true, 0.0, 0, false, t_AacProfile::Auto},
      {With({"-br", "96000"}), false, 0.5, 96000, false, t_AacProfile::Auto},
      {With({"-cbr", "128000", "-lc"}), false, 0.5, 128000, true, t_AacProfile::LC},
      {With({"-br", "96000", "-q", "0.3"}), true, 0.3, 96000, false, t_AacProfile::Auto},  // last wins
      {With({"-he", "-2pass", "-ignorelength", "-br", "48000"}), false, 0.5, 48000, false, t_AacProfile::HE},
      {With({"-hev2"}), true, 0.5, 0, false, t_AacProfile::HEv2},
  };
  for (const t_Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // A new object for each row keeps values from one row out of the next, and lets the row
    // without options check the defaults.
    t_NaacOptions options;
    std::string error;
    ASSERT_TRUE(ParseNaacOptions(c.args, options, error)) << error;
    EXPECT_EQ(options.use_quality, c.use_quality);
    // Only the mode in force is compared. In the row with both -br 96000 and -q 0.3 the quality
    // wins, and the bitrate left behind is not checked.
    if (c.use_quality) {
      EXPECT_DOUBLE_EQ(options.quality, c.quality);
    } else {
      EXPECT_EQ(options.bitrate, c.bitrate);
      EXPECT_EQ(options.constant_bitrate, c.cbr);
    }
    EXPECT_EQ(options.profile, c.profile);
    EXPECT_EQ(options.input, "a.wav");
    EXPECT_EQ(options.output, "a.mp4");
  }
  // These two switches have no column in the table, so they are checked on their own.
  t_NaacOptions options;
  std::string error;
  ASSERT_TRUE(ParseNaacOptions(With({"-2pass", "-ignorelength"}), options, error));
  EXPECT_TRUE(options.two_pass);
  EXPECT_TRUE(options.ignore_length);
}

TEST(NaacOptions, RejectsWhatItDoesNotKnow) {
  struct t_Case {
    t_Args args;
    const char* reason;
  } cases[] = {
      {With({"-vbr"}), "unknown option \"-vbr\""},
      {With({"-Q", "0.5"}), "unknown option \"-Q\""},
      {With({"stray"}), "unknown option \"stray\""},
      {With({"-q", "1.5"}), "-q needs a quality"},
      {With({"-q", "-0.1"}), "-q needs a quality"},
      {With({"-q", "0.5x"}), "-q needs a quality"},
      {With({"-q", ""}), "-q needs a quality"},
      {With({"-q", "nan"}), "-q needs a quality"},
      {With({"-br", "0"}), "-br needs a positive number"},
      {With({"-cbr", "96k"}), "-cbr needs a positive number"},
      {With({"-br", "-96000"}), "-br needs a positive number"},
      {{"-if", "a.wav", "-of"}, "option -of needs a value"},
      {{"-if", "a.wav"}, "both -if"},
      {{"-of", "a.mp4"}, "both -if"},
  };
  for (const t_Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    t_NaacOptions options;
    std::string error;
    EXPECT_FALSE(ParseNaacOptions(c.args, options, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(NaacOptions, QualityScale) {
  // The points of the scale, per channel, and the channel count.
  EXPECT_EQ(QualityToBitrate(0.0, 1), 8000u);
  // The rate is the value per channel times the channels: 32000 * 2 here, and 80000 * 6 = 480000
  // for six channels at 0.5.
  EXPECT_EQ(QualityToBitrate(0.25, 2), 64000u);
  EXPECT_EQ(QualityToBitrate(0.5, 2), 160000u);
  EXPECT_EQ(QualityToBitrate(0.75, 2), 256000u);
  EXPECT_EQ(QualityToBitrate(1.0, 2), 400000u);
  EXPECT_EQ(QualityToBitrate(0.5, 6), 480000u);
  EXPECT_EQ(QualityToBitrate(0.5, 0), 160000u);  // unknown channel count: stereo
  // Halfway between 0.25 (32000) and 0.5 (80000), so a straight line gives 56000.
  EXPECT_EQ(QualityToBitrate(0.375, 1), 56000u);  // between two points
  uint32_t previous = 0;
  for (int step = 0; step <= 100; ++step) {
    const uint32_t rate = QualityToBitrate(step / 100.0, 2);
    // Strictly greater, so the scale may have no flat stretch at steps of 0.01. Step 0 is compared
    // with 0 and so must itself be positive.
    EXPECT_GT(rate, previous) << step;
    previous = rate;
  }
}

}  // namespace
}  // namespace mox::toolset
