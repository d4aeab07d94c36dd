// SPDX-License-Identifier: GPL-2.0-or-later
// Running the Linux tool set's programs from tests: each run is a child
// process with its own argument vector, working folder, PATH and captured
// output, and a scratch folder per test that holds the clips and results.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace mox::toolset::test {

struct t_RunResult {
  int exit_code = -1;  // 128 + signal when a signal ended the program
  std::string out;     // standard output
  std::string err;     // standard error
};

struct t_RunOptions {
  std::string folder;                            // working folder; empty: the scratch folder
  std::map<std::string, std::string> env;        // added to (or replacing in) the environment
  bool empty_argv0 = false;                      // argv[0] = "" as a runner may pass it
};

// The folder of the test program, where the tools lie as well ("bin/").
std::string BinFolder();

// Runs `program` (a path) with `args`. Waits for it.
t_RunResult RunTool(const std::string& program, const std::vector<std::string>& args,
                const t_RunOptions& options = t_RunOptions());

// Runs ffmpeg or ffprobe from PATH and fails the test when it fails.
std::string Ffprobe(const std::vector<std::string>& args);
void Ffmpeg(const std::vector<std::string>& args);

// ffprobe's value of one entry, e.g. ProbeValue(file, "stream=codec_name",
// "v:0") or ProbeValue(file, "format_tags=encoder").
std::string ProbeValue(const std::string& file, const std::string& entry,
                       const std::string& streams = std::string());

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
// Names in a folder, sorted.
std::vector<std::string> FolderNames(const std::string& folder);

class t_ToolsetTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string Tool(const std::string& name) const { return BinFolder() + name; }
  std::string Path(const std::string& name) const { return scratch + name; }

  // A tiny AVI clip (64x48, 5 frames at 10 fps, HuffYUV, with 16-bit PCM
  // audio when `with_audio`) at `path`.
  void MakeClip(const std::string& path, bool with_audio = false);
  // A 0.5 s PCM WAV file of noise with `channels` channels at `path`.
  void MakeWav(const std::string& path, int channels = 2);

  std::string scratch;  // ends with "/"
};

}  // namespace mox::toolset::test
