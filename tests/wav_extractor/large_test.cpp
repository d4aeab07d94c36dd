// SPDX-License-Identifier: GPL-2.0-or-later
// The extractor and the probe on an OpenDML file of more than 1 GiB, whose
// audio continues in an "AVIX" part. Labelled "large": the quick suite may
// leave it out (ctest -LE large).
#include "intake/probe.h"
#include "sys/file.h"
#include "tests/wav_extractor/media_support.h"

namespace {

TEST(ExtractorOnLargeFiles, OpenDmlWithAvixPart) {
  if (!ke_test::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not available";
  ke_test::t_TempFolder folder;
  // 48 s of 640x480 RGB: ffmpeg starts an AVIX part after 1 GiB.
  const ke_media::t_Fixture fixture = {
      "OpenDML",
      {"-f", "lavfi", "-i", "color=c=blue:size=640x480:rate=25", "-f", "lavfi", "-i", "sine=frequency=440", "-t",
       "48", "-c:v", "rawvideo", "-pix_fmt", "bgr24", "-c:a", "pcm_s16le"},
      {},
      0,
      "s16le"};
  const std::string source = ke_media::CheckAgainstFfmpeg(folder, fixture);

  // The file really has a second RIFF part of form AVIX.
  mox::sys::t_File file(mox::sys::FromUtf8(source));
  file.Open(mox::sys::t_File::ReadOnly);
  const uint64_t second = 8 + uint64_t{ke_media::Le32(std::string(reinterpret_cast<const char*>(file.View(8, 0).first), 8), 4)};
  ASSERT_LT(second + 12, file.Size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.View(12, second).first), 12).substr(8), "AVIX");
  file.Close();

  const t_SourceInfo info = ProbeSource(mox::sys::FromUtf8(source), false);
  EXPECT_TRUE(info.video_supported);
  EXPECT_TRUE(info.has_audio);
  EXPECT_EQ(info.width, 640u);
  EXPECT_EQ(info.height, 480u);
  EXPECT_EQ(info.rate, 25u);
  EXPECT_EQ(info.rate_scale, 1u);
  EXPECT_EQ(info.frame_count, 48u * 25);  // all of them, not only the first part's
  EXPECT_TRUE(info.audio_extractable);
}

}  // namespace
