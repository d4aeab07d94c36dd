// m4bx.exe, the multiplexer's two uses:
//   -add FILE [-add FILE ...] DEST   every track of every FILE, stream-copied
//                                    by ffmpeg into a new DEST
//   -itags tool=TEXT FILE            the tool item of FILE set to TEXT, in
//                                    place (see mp4_tag.h)
// A destination that exists is replaced. Output is written beside the
// destination and renamed onto it, so a failure leaves no partial file.
#include "tools/toolset/child.h"
#include "tools/toolset/files.h"
#include "tools/toolset/mp4_tag.h"
#include "tools/toolset/tools.h"

namespace mox::toolset {

namespace {

int Join(const t_Args& inputs, const std::string& destination) {
  for (const std::string& input : inputs) {
    if (!FileExists(input)) {
      Complain("no file to add at " + input);
      return kExitFailure;
    }
  }
  t_TempFile temp(destination, ".mp4");
  if (temp.path().empty()) {
    Complain(temp.error());
    return kExitFailure;
  }
  t_Args argv = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
  for (const std::string& input : inputs) argv.insert(argv.end(), {"-i", FfmpegPath(input)});
  for (size_t i = 0; i < inputs.size(); ++i) argv.insert(argv.end(), {"-map", std::to_string(i)});
  argv.insert(argv.end(), {"-c", "copy", "-f", "mp4", FfmpegPath(temp.path())});
  const int joined = RunProgram(argv, "ffmpeg");
  if (joined != 0) return joined;
  return temp.CommitMp4() ? 0 : kExitFailure;
}

int Tag(std::string tags, const std::string& file) {
  // The value arrives as tool="TEXT" split by Windows rules (quotes gone);
  // quotes that survived a different splitting are dropped as well.
  const std::string kKey = "tool=";
  if (tags.compare(0, kKey.size(), kKey) != 0) {
    Complain("-itags: only the tool tag is supported (tool=TEXT), not \"" + tags + "\"");
    return kExitUsage;
  }
  std::string text = tags.substr(kKey.size());
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  std::string error;
  if (!WriteToolTag(file, text, error)) {
    Complain(error);
    return kExitFailure;
  }
  return 0;
}

}  // namespace

int RunM4bxTool(const t_Args& args) {
  t_Args inputs, files;
  std::string tags;
  bool have_tags = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-add" || arg == "-itags") {
      if (i + 1 >= args.size()) {
        Complain("option " + arg + " needs a value");
        return kExitUsage;
      }
      if (arg == "-add") {
        inputs.push_back(args[++i]);
      } else {
        tags = args[++i];
        have_tags = true;
      }
    } else if (!arg.empty() && arg[0] == '-' && i + 1 < args.size()) {
      // The file always comes last, so a last argument that begins with "-"
      // is a file name; anywhere else it is an option this tool lacks.
      Complain("unknown option \"" + arg + "\"");
      return kExitUsage;
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 1 || have_tags == !inputs.empty()) {
    Complain("usage: -add FILE [-add FILE ...] DESTINATION, or -itags tool=TEXT FILE");
    return kExitUsage;
  }
  return have_tags ? Tag(tags, files[0]) : Join(inputs, files[0]);
}

int RunMakeAvisTool(const t_Args&) {
  Complain("AviSynth scripts cannot be opened on Linux: there is no AviSynth here");
  return kExitFailure;
}

}  // namespace mox::toolset
