// SPDX-License-Identifier: GPL-2.0-or-later
// Files made by ffmpeg, and the extractor program run on them. The data of the
// extractor's WAV must equal, byte for byte, what ffmpeg copies out of the
// same stream. Linux only: the Windows test programs run no media programs.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sys/module.h"
#include "sys/text.h"
#include "tests/support/command.h"
#include "tests/support/temp_folder.h"

namespace ke_media {

struct t_Fixture {
  const char* name;
  std::vector<std::string> make;       // ffmpeg arguments between "-y" and the output path
  std::vector<std::string> stream;     // the extractor's optional first argument
  int audio_index;                     // the stream ffmpeg copies: -map 0:a:N
  const char* raw_format;              // ffmpeg's raw muxer for its codec
};

inline uint32_t Le32(const std::string& bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
         static_cast<uint8_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
}

// Makes the source, runs the extractor program and ffmpeg on it and compares.
// Returns the source's path for further checks.
inline std::string CheckAgainstFfmpeg(const ke_test::t_TempFolder& folder, const t_Fixture& f) {
  using mox::sys::ToUtf8;
  const std::string source = ToUtf8(folder / L"source.avi");
  const std::string wav = ToUtf8(folder / L"out.wav");
  const std::string reference = ToUtf8(folder / L"reference.raw");
  std::vector<std::string> make = {"ffmpeg", "-v", "error", "-y"};
  make.insert(make.end(), f.make.begin(), f.make.end());
  make.push_back(source);
  const auto made = ke_test::RunCommand(make);
  EXPECT_EQ(made.exit_code, 0) << made.output;

  std::vector<std::string> extract = {ToUtf8(mox::sys::ProgramFolder() + L"wav_extractor.exe")};
  extract.insert(extract.end(), f.stream.begin(), f.stream.end());
  extract.insert(extract.end(), {source, wav});
  const auto extracted = ke_test::RunCommand(extract);
  EXPECT_EQ(extracted.exit_code, 0) << extracted.output;
  EXPECT_EQ(extracted.output, "");  // it writes nothing to the console

  const auto copied = ke_test::RunCommand({"ffmpeg", "-v", "error", "-y", "-i", source, "-map",
                                           "0:a:" + std::to_string(f.audio_index), "-c", "copy", "-f",
                                           f.raw_format, reference});
  EXPECT_EQ(copied.exit_code, 0) << copied.output;

  const std::string out = ke_test::ReadFile(mox::sys::FromUtf8(wav));
  const std::string expected = ke_test::ReadFile(mox::sys::FromUtf8(reference));
  EXPECT_FALSE(expected.empty());
  if (out.size() < 44) {
    ADD_FAILURE() << "no WAV header";
    return source;
  }
  EXPECT_EQ(out.substr(0, 4), "RIFF");
  EXPECT_EQ(Le32(out, 4), out.size() - 8);
  EXPECT_EQ(Le32(out, 40), out.size() - 44);
  EXPECT_TRUE(out.compare(44, std::string::npos, expected) == 0)
      << "extractor: " << out.size() - 44 << " bytes, ffmpeg: " << expected.size();
  return source;
}

}  // namespace ke_media
