// The tools of the Linux tool set. Each takes the arguments after the
// program's own name and returns the process exit code.
#pragma once
#include <string>
#include <vector>

namespace mox::toolset {

using t_Args = std::vector<std::string>;

// x264.exe and x264_10.exe (`ten_bit`: "--output-depth 10" is added).
int RunX264Tool(const t_Args& args, bool ten_bit);
// naac.exe: AAC encoding with ffmpeg.
int RunNaacTool(const t_Args& args);
// m4bx.exe: joining tracks with ffmpeg and writing the tool tag.
int RunM4bxTool(const t_Args& args);
// makeAVIS.exe: always fails, there is no AviSynth on Linux.
int RunMakeAvisTool(const t_Args& args);

// The x264 argument vector (without the program name) built from the tool's
// arguments. When the output is an MP4 path, x264 is made to write Matroska
// to `mkv_path` and `mp4_output` receives the requested path; otherwise
// `mp4_output` is left empty and `mkv_path` is not used.
t_Args X264Arguments(const t_Args& args, bool ten_bit, const std::string& mkv_path,
                     std::string& mp4_output);

// The demuxer x264 reads `input` with: "lavf" for an AVI file whose video
// format that input decodes exactly, otherwise empty (x264's own choice).
std::string X264Demuxer(const std::string& input);

// The output path named by "--output", "-o" or "--output=" (the last one
// given), or empty.
std::string X264OutputPath(const t_Args& args);

}  // namespace mox::toolset
