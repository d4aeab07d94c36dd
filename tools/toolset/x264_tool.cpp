// x264.exe and x264_10.exe: Debian's x264 with the arguments as given (and
// the input read through libavformat where that is known to be exact). That
// x264 cannot write MP4, so an ".mp4" output is written as Matroska to a
// temporary file beside it and then stream-copied by ffmpeg into the path
// asked for. x264 inherits standard error, so its "\r"-ended progress lines
// reach whoever reads the tool's output as x264 writes them.
#include <algorithm>
#include <memory>

#include "tools/toolset/avi_video_code.h"
#include "tools/toolset/child.h"
#include "tools/toolset/files.h"
#include "tools/toolset/tools.h"

namespace mox::toolset {

namespace {

bool IsOutputOption(const std::string& arg) { return arg == "--output" || arg == "-o"; }

// Video formats that x264's libavformat input decodes frame for frame as
// ffmpeg does (checked by the tool set's tests on clips of each). That input
// starts at once, where the default one first indexes the whole file.
// Lagarith is left out: nothing here can write it to check against.
bool ReadsExactlyThroughLavf(uint32_t code) {
  switch (code) {
    case 0:                 // uncompressed RGB
    case FourCc("I420"):    // uncompressed YUV 4:2:0
    case FourCc("YUY2"):    // uncompressed YUV 4:2:2, packed
    case FourCc("HFYU"):    // HuffYUV
    case FourCc("FFVH"):    // FFVHuff
    case FourCc("ULRG"):    // Ut Video RGB
    case FourCc("ULRA"):    // Ut Video RGB with alpha
    case FourCc("ULY0"):    // Ut Video YUV 4:2:0
    case FourCc("ULY2"):    // Ut Video YUV 4:2:2
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string X264Demuxer(const std::string& input) {
  uint32_t code = 0;
  return ReadAviVideoCode(input, code) && ReadsExactlyThroughLavf(code) ? "lavf" : std::string();
}

std::string X264OutputPath(const t_Args& args) {
  std::string output;
  for (size_t i = 0; i < args.size(); ++i) {
    if (IsOutputOption(args[i]) && i + 1 < args.size()) {
      output = args[++i];
    } else if (args[i].rfind("--output=", 0) == 0) {
      output = args[i].substr(9);
    }
  }
  return output;
}

t_Args X264Arguments(const t_Args& args, bool ten_bit, const std::string& mkv_path,
                     std::string& mp4_output) {
  mp4_output.clear();
  t_Args out;
  if (ten_bit) out.insert(out.end(), {"--output-depth", "10"});
  // The stages put the input last. It is the one positional argument, so a
  // relative name beginning with "-" gets "./" (it would read as an option);
  // option values are taken verbatim by x264's option parser.
  const bool has_output = !X264OutputPath(args).empty();
  const size_t input_index = (has_output && !args.empty()) ? args.size() - 1 : args.size();
  const std::string final_output = X264OutputPath(args);
  // The input's format chooses the demuxer, unless the command line names one.
  const bool demuxer_given = std::any_of(args.begin(), args.end(), [](const std::string& arg) {
    return arg == "--demuxer" || arg.rfind("--demuxer=", 0) == 0;
  });
  if (!demuxer_given && input_index < args.size()) {
    const std::string demuxer = X264Demuxer(args[input_index]);
    if (!demuxer.empty()) out.insert(out.end(), {"--demuxer", demuxer});
  }
  for (size_t i = 0; i < args.size(); ++i) {
    std::string value;
    bool is_output = false;
    if (IsOutputOption(args[i]) && i + 1 < args.size() && i + 1 != input_index) {
      value = args[i + 1];
      ++i;
      is_output = true;
    } else if (args[i].rfind("--output=", 0) == 0) {
      value = args[i].substr(9);
      is_output = true;
    }
    if (!is_output) {
      out.push_back(i == input_index ? OptionSafePath(args[i]) : args[i]);
      continue;
    }
    out.push_back("--output");
    if (EqualsNoCase(value, "NUL")) {
      // Windows's null device, as the Windows command lines name it.
      out.push_back("/dev/null");
    } else if (EndsWithNoCase(value, ".mp4") && value == final_output) {
      mp4_output = value;
      out.push_back(mkv_path);
      out.insert(out.end(), {"--muxer", "mkv"});
    } else {
      out.push_back(OptionSafePath(value));
    }
  }
  return out;
}

int RunX264Tool(const t_Args& args, bool ten_bit) {
  const std::string output = X264OutputPath(args);
  const bool to_mp4 = EndsWithNoCase(output, ".mp4");
  std::unique_ptr<t_TempFile> mkv;
  if (to_mp4) {
    mkv = std::make_unique<t_TempFile>(output, ".mkv");
    if (mkv->path().empty()) {
      Complain(mkv->error());
      return kExitFailure;
    }
  }
  std::string mp4_output;
  t_Args argv = X264Arguments(args, ten_bit, mkv ? mkv->path() : std::string(), mp4_output);
  argv.insert(argv.begin(), "x264");
  const int encoded = RunProgram(argv, "x264");
  if (encoded != 0) return encoded;
  if (mp4_output.empty()) {
    // x264 wrote the file itself: at least something must be there.
    std::string error;
    if (!output.empty() && !EqualsNoCase(output, "NUL") && output != "/dev/null" && output != "-" &&
        !CheckNotEmpty(output, error)) {
      Complain("x264 ended well but wrote nothing: " + error);
      return kExitFailure;
    }
    return 0;
  }

  t_TempFile mp4(mp4_output, ".mp4");
  if (mp4.path().empty()) {
    Complain(mp4.error());
    return kExitFailure;
  }
  const int remuxed = RunProgram({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                                  "-i", FfmpegPath(mkv->path()), "-map", "0", "-c", "copy", "-f",
                                  "mp4", FfmpegPath(mp4.path())},
                                 "ffmpeg");
  if (remuxed != 0) return remuxed;
  return mp4.CommitMp4() ? 0 : kExitFailure;
}

}  // namespace mox::toolset
