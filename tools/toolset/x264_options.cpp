// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/toolset/x264_options.h"

#include <set>

#include "sys/text.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace mox::toolset {

// Gives the struct valid contents at once, so the destructor has something to clean up even when
// parsing stops at the first argument. ParseX264Options later writes over them through
// x264_param_default_preset.
t_X264Param::t_X264Param() { x264_param_default(&param_); }
t_X264Param::~t_X264Param() { x264_param_cleanup(&param_); }

namespace {

// Options that take no value: libx264's switches (and their "no-" forms,
// which its parser understands) and this tool's own.
const std::set<std::string> kSwitches = {
    "slow-firstpass", "no-b-adapt", "open-gop", "bluray-compat", "intra-refresh", "no-scenecut", "nf",
    "no-deblock", "interlaced", "tff", "bff", "no-interlaced", "constrained-intra", "cabac", "no-cabac",
    "no-asm", "opencl", "weightb", "no-weightb", "no-psy", "psy", "mixed-refs", "no-mixed-refs",
    "no-chroma-me", "8x8dct", "no-8x8dct", "fast-pskip", "no-fast-pskip", "no-dct-decimate", "mbtree",
    "no-mbtree", "sliced-threads", "no-sliced-threads", "non-deterministic", "cpu-independent", "psnr",
    "ssim", "quiet", "no-progress", "aud", "pic-struct", "fake-interlaced", "stitchable", "filler",
    "help", "fullhelp", "longhelp"};

// Stores the reason and returns false, so that a caller can refuse and explain in one return
// statement.
bool Fail(std::string& error, const std::string& text) {
  error = text;
  return false;
}

struct t_Method {
  const char* name;
  int flags;
};
const t_Method kMethods[] = {
    {"fastbilinear", SWS_FAST_BILINEAR}, {"bilinear", SWS_BILINEAR}, {"bicubic", SWS_BICUBIC},
    {"experimental", SWS_X},            {"point", SWS_POINT},       {"area", SWS_AREA},
    {"bicublin", SWS_BICUBLIN},         {"gauss", SWS_GAUSS},       {"sinc", SWS_SINC},
    {"lanczos", SWS_LANCZOS},           {"spline", SWS_SPLINE}};

// Takes one to five digits and nothing else, not even a sign. The length limit caps the number at
// 99999, so std::stoi cannot throw. Zero is refused too, though `value` has been written by then:
// use it on success alone.
bool ParsePositive(const std::string& text, int& value) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::stoi(text);
  return value > 0;
}

// "resize:width=W,height=H,method=M": the one filter of the encoder's
// filter chain that the presets use.
bool ParseVideoFilter(const std::string& chain, t_X264Job& job, std::string& error) {
  // Traced: "resize:width=1280,height=720" leaves "width=1280,height=720"; the first comma gives
  // the item "width=1280", which splits at its equals sign into "width" and "1280", and the loop
  // goes on with "height=720".
  const std::string kResize = "resize:";
  if (chain.compare(0, kResize.size(), kResize) != 0 || chain.find('/') != std::string::npos)
    return Fail(error, "--video-filter: only one resize filter is supported (resize:width=W,height=H,method=M), "
                       "not \"" + chain + "\"");
  std::string rest = chain.substr(kResize.size());
  // Set before the settings are read, so method= may be left out. Without any filter scale_flags
  // stays 0, and t_Encode::Picture falls back to the same method.
  job.scale_flags = SWS_BICUBIC;
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    const std::string item = rest.substr(0, comma);
    rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
    const size_t equals = item.find('=');
    const std::string key = item.substr(0, equals);
    const std::string value = equals == std::string::npos ? std::string() : item.substr(equals + 1);
    if (key == "width" || key == "height") {
      if (!ParsePositive(value, key == "width" ? job.resize_width : job.resize_height))
        return Fail(error, "--video-filter resize: bad " + key + " \"" + value + "\"");
    } else if (key == "method") {
      bool known = false;
      for (const t_Method& method : kMethods) {
        if (mox::sys::EqualsNoCase(value, method.name)) {  // as the encoder's own program takes them
          job.scale_flags = method.flags;
          known = true;
        }
      }
      if (!known) return Fail(error, "--video-filter resize: unknown method \"" + value + "\"");
    } else {
      return Fail(error, "--video-filter resize: unsupported setting \"" + item + "\"");
    }
  }
  // Also catches "resize:" with nothing after it, for which the loop does not run. Zero can mean
  // "not given" because ParsePositive refuses it.
  if (job.resize_width == 0 || job.resize_height == 0)
    return Fail(error, "--video-filter resize: both width and height are needed");
  return true;
}

// The name is held without its dashes. `has_value` tells "--name=" with an empty value from a bare
// switch, and decides whether libx264's parser gets a string or a null pointer.
struct t_Option {
  std::string name;
  std::string value;
  bool has_value = false;
};

// Splits the arguments into options and positional arguments. "--name=value"
// and "--name value" both work; a switch takes no value.
bool SplitArguments(const std::vector<std::string>& args, std::vector<t_Option>& options,
                    std::vector<std::string>& positional, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Has to come before the test below, which would take "-o" for an unknown option. Stored under
    // the name "output", it is then treated like --output.
    if (arg == "-o") {
      if (i + 1 >= args.size()) return Fail(error, "option -o needs a value");
      options.push_back({"output", args[++i], true});
      continue;
    }
    if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
      // Something like "-x" is an error while more arguments follow; in the last place it counts
      // as positional, so an input name there may begin with a dash. A lone "-" is positional
      // anywhere.
      if (arg.size() > 1 && arg[0] == '-' && i + 1 < args.size())
        return Fail(error, "unknown option \"" + arg + "\"");
      positional.push_back(arg);
      continue;
    }
    t_Option option;
    const size_t equals = arg.find('=');
    // In "--crf=18" the equals sign is at position 5, so the name is the 5 - 2 = 3 characters from
    // position 2, "crf".
    option.name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    if (equals != std::string::npos) {
      option.value = arg.substr(equals + 1);
      option.has_value = true;
    } else if (!kSwitches.count(option.name)) {
      // The next argument is taken as it stands, even with a dash in front, which lets "--deblock
      // -1:-1" work. A switch missing from kSwitches would therefore swallow the argument after
      // it, so a new one has to be listed there.
      if (i + 1 >= args.size()) return Fail(error, "option --" + option.name + " needs a value");
      option.value = args[++i];
      option.has_value = true;
    }
    options.push_back(option);
  }
  return true;
}

// The options that shape the rest, whatever their place.
struct t_Leading {
  std::string preset, tune, profile;
  int depth = 8;
};

// Reads preset, tune, profile, depth and the requests for help.
bool ReadLeadingOptions(const std::vector<t_Option>& options, t_Leading& leading, t_X264Job& job,
                        std::string& error) {
  for (const t_Option& option : options) {
    // The loop does not stop at a match, so the last of several wins. The values are kept aside
    // because loading the preset resets the whole parameter struct.
    if (option.name == "preset") leading.preset = option.value;
    if (option.name == "tune") leading.tune = option.value;
    if (option.name == "profile") leading.profile = option.value;
    if (option.name == "output-depth") {
      if (option.value != "8" && option.value != "10")
        return Fail(error, "--output-depth: 8 or 10, not \"" + option.value + "\"");
      leading.depth = option.value == "8" ? 8 : 10;
    }
    if (option.name == "help" || option.name == "fullhelp" || option.name == "longhelp") job.help = true;
  }
  return true;
}

// --output: where the stream goes decides what is written.
bool TakeOutput(const std::string& value, t_X264Job& job, std::string& error) {
  job.output = value;
  if (value == "NUL" || value == "nul" || value == "/dev/null") {
    job.output_kind = t_X264Output::None;
  } else if (mox::sys::EndsWithNoCase(value, ".mp4")) {
    job.output_kind = t_X264Output::Mp4;
  } else if (mox::sys::EndsWithNoCase(value, ".mkv") || mox::sys::EndsWithNoCase(value, ".flv")) {
    // Refused by name, since the last branch would otherwise put a raw stream into a file with a
    // container's extension.
    return Fail(error, "--output: only MP4 files and raw H.264 streams are written, not \"" + value + "\"");
  } else {
    job.output_kind = t_X264Output::Raw;
  }
  return true;
}

// --range and --input-range, as the encoder's own program takes them:
// auto (-1), tv (0) or pc (1).
bool TakeRange(const std::string& name, const std::string& value, int& range, std::string& error) {
  if (value == "auto") range = -1;
  else if (value == "tv") range = 0;
  else if (value == "pc") range = 1;
  else return Fail(error, "--" + name + ": auto, tv or pc, not \"" + value + "\"");
  return true;
}

bool TakeLogLevel(const std::string& value, x264_param_t* param, std::string& error) {
  const char* const levels[] = {"none", "error", "warning", "info", "debug"};
  bool known = false;
  for (int level = 0; level < 5; ++level) {
    if (value == levels[level]) {
      // The names follow the order of libx264's levels, which start at X264_LOG_NONE, -1:
      // "warning" is at index 2 and gives 1, X264_LOG_WARNING. Reordering the list would shift the
      // levels.
      param->i_log_level = X264_LOG_NONE + level;
      known = true;
    }
  }
  if (!known) return Fail(error, "--log-level: none, error, warning, info or debug, not \"" + value + "\"");
  return true;
}

// One option after the leading ones: this tool's own, or one for libx264's
// parser. `slow_first_pass` notes --slow-firstpass.
bool TakeOption(const t_Option& option, t_X264Job& job, x264_param_t* param, bool& slow_first_pass,
                std::string& error) {
  const std::string& name = option.name;
  const std::string& value = option.value;
  // Already dealt with by ReadLeadingOptions, and passed over here because libx264's parser would
  // reject these names. The help switches need no such case: ParseX264Options returns before this
  // step.
  if (name == "preset" || name == "tune" || name == "profile" || name == "output-depth") return true;
  if (name == "output") return TakeOutput(value, job, error);
  if (name == "video-filter" || name == "vf") return ParseVideoFilter(value, job, error);
  if (name == "log-level") return TakeLogLevel(value, param, error);
  if (name == "output-csp") {
    if (value == "i420") job.output_csp = X264_CSP_I420;
    else if (value == "i422") job.output_csp = X264_CSP_I422;
    else if (value == "i444") job.output_csp = X264_CSP_I444;
    else return Fail(error, "--output-csp: i420, i422 or i444, not \"" + value + "\"");
  } else if (name == "range") {
    return TakeRange(name, value, job.colour.full_range, error);
  } else if (name == "input-range") {
    return TakeRange(name, value, job.colour.input_full_range, error);
  } else if (name == "quiet") {
    param->i_log_level = X264_LOG_NONE;
  } else if (name == "frames") {
    // At most nine digits, so the largest number, 999999999, still fits an int. Zero is accepted
    // and means all frames.
    if (value.empty() || value.size() > 9 || value.find_first_not_of("0123456789") != std::string::npos)
      return Fail(error, "--frames: a number of frames, not \"" + value + "\"");
    job.max_frames = std::stoi(value);
  } else if (name == "no-progress") {
    job.progress = false;
  } else if (name == "slow-firstpass") {
    slow_first_pass = true;
  } else if (name == "demuxer") {
    if (value != "lavf" && value != "auto")
      return Fail(error, "--demuxer: this tool reads through libavformat (lavf), not \"" + value + "\"");
  } else {
    // A null value is how libx264 is given a bare switch, which it reads as true.
    const int result = x264_param_parse(param, name.c_str(), option.has_value ? value.c_str() : nullptr);
    if (result == X264_PARAM_BAD_NAME) return Fail(error, "unknown option --" + name);
    if (result != 0) return Fail(error, "bad value for --" + name + ": \"" + value + "\"");
    // Keeps t_Encode::Open from replacing this rate with the input's.
    if (name == "fps") job.fps_given = true;
    // The description asked for; the conversion follows it.
    if (name == "colormatrix") job.colour.matrix = param->vui.i_colmatrix;
    // Read back from the parameters, where libx264 has turned the name into its number.
    // t_Encode::OpenEncoder later writes PlanColour's result over these fields, so the wish has to
    // travel in job.colour.
    if (name == "colorprim") job.colour.primaries = param->vui.i_colorprim;
    if (name == "transfer") job.colour.transfer = param->vui.i_transfer;
    if (name == "fullrange") job.colour.full_range = param->vui.b_fullrange;
  }
  return true;
}

}  // namespace

const char* X264Usage() {
  return "usage: x264.exe [options] --output OUTPUT INPUT\n"
         "  INPUT   an AVI file (raw video, HuffYUV, FFVHuff, Ut Video or Lagarith)\n"
         "  OUTPUT  an .mp4 file, NUL (nothing is written: a first pass) or a raw H.264 stream\n"
         "Options: --preset, --tune, --profile, --pass, --stats, --bitrate, --crf, --fps,\n"
         "  --output-depth 8|10, --output-csp i420|i422|i444, --range and --input-range auto|tv|pc,\n"
         "  --video-filter resize:width=W,height=H[,method=M], --log-level, --quiet,\n"
         "  --no-progress, --slow-firstpass, --frames N, and every option of the x264 library.\n";
}

bool ParseX264Options(const std::vector<std::string>& args, bool ten_bit, t_X264Job& job, std::string& error) {
  std::vector<t_Option> options;
  std::vector<std::string> positional;
  if (!SplitArguments(args, options, positional, error)) return false;

  // Preset, tune and depth come first, whatever their place.
  t_Leading leading;
  leading.depth = ten_bit ? 10 : 8;
  if (!ReadLeadingOptions(options, leading, job, error)) return false;
  // Comes before the checks on input and output, so that --help works alone. The caller has to
  // look at job.help first, as those fields may then be empty.
  if (job.help) return true;
  x264_param_t* param = job.param.get();
  if (x264_param_default_preset(param, leading.preset.empty() ? nullptr : leading.preset.c_str(),
                                leading.tune.empty() ? nullptr : leading.tune.c_str()) < 0)
    return Fail(error, "unknown --preset \"" + leading.preset + "\" or --tune \"" + leading.tune + "\"");
  // Set after the preset, which resets the struct, and before the options, so that --log-level and
  // --quiet can still change the log level.
  param->i_bitdepth = leading.depth;
  param->i_log_level = X264_LOG_INFO;

  bool slow_first_pass = false;
  for (const t_Option& option : options) {
    if (!TakeOption(option, job, param, slow_first_pass, error)) return false;
  }
  // Waits for all options, when the pass is known: --pass 1 writes statistics without reading any,
  // --pass 2 reads them, --pass 3 does both. The faster settings thus go to a first pass alone,
  // where they also override slower ones given as options.
  if (param->rc.b_stat_write && !param->rc.b_stat_read && !slow_first_pass) x264_param_apply_fastfirstpass(param);
  // Applied after the options because a profile restrains what they chose; an option set later
  // could break its limits again.
  if (!leading.profile.empty() && x264_param_apply_profile(param, leading.profile.c_str()) < 0)
    return Fail(error, "--profile " + leading.profile + " cannot be applied to these settings");
  // Copied before t_Encode::Open may raise the parameter's own level; Log compares with
  // job.log_level. Any level below info, such as warning, also drops the closing "encoded" line.
  job.summary = param->i_log_level >= X264_LOG_INFO;
  job.log_level = param->i_log_level;

  if (positional.size() != 1)
    return Fail(error, positional.empty() ? "no input file given" : "more than one input file: \"" + positional[1] + "\"");
  job.input = positional[0];
  if (job.output.empty()) return Fail(error, "no output given (--output FILE, or NUL)");
  return true;
}

}  // namespace mox::toolset
