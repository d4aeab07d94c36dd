// SPDX-License-Identifier: GPL-2.0-or-later
#include "presets/command_check.h"

#include <cwchar>
#include <iterator>
#include <map>
#include <set>
#include <vector>

#include "process/command_line.h"

namespace {

// The long options of the H.264 encoder's own program, which a packager may
// ship in the place of the tool set's encoder: those that take a value...
const wchar_t* const kProgramValueOptions[] = {
    L"profile", L"preset", L"tune", L"bitrate", L"bframes", L"b-adapt", L"b-bias", L"b-pyramid",
    L"avcintra-class", L"avcintra-flavor", L"min-keyint", L"keyint", L"scenecut", L"filter",
    L"deblock", L"qp", L"qpmin", L"qpmax", L"qpstep", L"crf", L"rc-lookahead", L"ref", L"asm",
    L"opencl-clbin", L"opencl-device", L"sar", L"fps", L"frames", L"seek", L"output", L"muxer",
    L"demuxer", L"stdout", L"stdin", L"index", L"analyse", L"partitions", L"direct", L"weightp", L"me",
    L"merange", L"mvrange", L"mvrange-thread", L"subme", L"psy-rd", L"trellis", L"aq-strength",
    L"aq-mode", L"deadzone-inter", L"deadzone-intra", L"level", L"ratetol", L"vbv-maxrate",
    L"vbv-bufsize", L"vbv-init", L"crf-max", L"ipratio", L"pbratio", L"chroma-qp-offset", L"pass",
    L"stats", L"qcomp", L"qblur", L"cplxblur", L"zones", L"qpfile", L"threads", L"lookahead-threads",
    L"slice-max-size", L"slice-max-mbs", L"slice-min-mbs", L"slices", L"slices-max", L"sync-lookahead",
    L"log-level", L"dump-yuv", L"sps-id", L"nr", L"cqm", L"cqmfile", L"cqm4", L"cqm4i", L"cqm4iy",
    L"cqm4ic", L"cqm4p", L"cqm4py", L"cqm4pc", L"cqm8", L"cqm8i", L"cqm8p", L"overscan",
    L"videoformat", L"range", L"colorprim", L"transfer", L"colormatrix", L"chromaloc", L"tcfile-in",
    L"tcfile-out", L"timebase", L"crop-rect", L"nal-hrd", L"pulldown", L"frame-packing",
    L"mastering-display", L"cll", L"alternative-transfer", L"vf", L"video-filter", L"input-fmt",
    L"input-res", L"input-csp", L"input-depth", L"output-depth", L"output-csp", L"input-range"};

// ...and those that take none.
const wchar_t* const kProgramSwitches[] = {
    L"help", L"longhelp", L"fullhelp", L"version", L"slow-firstpass", L"no-b-adapt", L"open-gop",
    L"bluray-compat", L"intra-refresh", L"no-scenecut", L"nf", L"no-deblock", L"interlaced", L"tff",
    L"bff", L"no-interlaced", L"constrained-intra", L"cabac", L"no-cabac", L"no-asm", L"opencl",
    L"weightb", L"no-weightb", L"no-psy", L"psy", L"mixed-refs", L"no-mixed-refs", L"no-chroma-me",
    L"8x8dct", L"no-8x8dct", L"fast-pskip", L"no-fast-pskip", L"no-dct-decimate", L"mbtree",
    L"no-mbtree", L"sliced-threads", L"no-sliced-threads", L"thread-input", L"non-deterministic",
    L"cpu-independent", L"psnr", L"ssim", L"quiet", L"verbose", L"no-progress", L"aud", L"force-cfr",
    L"pic-struct", L"fake-interlaced", L"dts-compress", L"stitchable", L"filler"};

// The options the tool set's encoder takes without a value; it takes every
// other "--name" with the word after it.
const wchar_t* const kToolSetSwitches[] = {
    L"slow-firstpass", L"no-b-adapt", L"open-gop", L"bluray-compat", L"intra-refresh", L"no-scenecut",
    L"nf", L"no-deblock", L"interlaced", L"tff", L"bff", L"no-interlaced", L"constrained-intra",
    L"cabac", L"no-cabac", L"no-asm", L"opencl", L"weightb", L"no-weightb", L"no-psy", L"psy",
    L"mixed-refs", L"no-mixed-refs", L"no-chroma-me", L"8x8dct", L"no-8x8dct", L"fast-pskip",
    L"no-fast-pskip", L"no-dct-decimate", L"mbtree", L"no-mbtree", L"sliced-threads",
    L"no-sliced-threads", L"non-deterministic", L"cpu-independent", L"psnr", L"ssim", L"quiet",
    L"no-progress", L"aud", L"pic-struct", L"fake-interlaced", L"stitchable", L"filler", L"help",
    L"fullhelp", L"longhelp"};

// The names the encoder library's own option parser knows. The tool set hands
// it every option it does not handle itself; the parser reads "_" as "-" and
// a leading "no" or "no-" as the negation of the rest.
const wchar_t* const kLibraryOptions[] = {
    L"8x8dct", L"alternative-transfer", L"analyse", L"annexb", L"aq-mode", L"aq-strength", L"asm",
    L"aud", L"avcintra-class", L"avcintra-flavor", L"b-adapt", L"b-bias", L"b-pyramid", L"bff",
    L"bframes", L"bitrate", L"bluray-compat", L"cabac", L"cabac-idc", L"chroma-me",
    L"chroma-qp-offset", L"chromaloc", L"cll", L"colormatrix", L"colorprim", L"constrained-intra",
    L"cplx-blur", L"cplxblur", L"cpu-independent", L"cqm", L"cqm4", L"cqm4i", L"cqm4ic", L"cqm4iy",
    L"cqm4p", L"cqm4pc", L"cqm4py", L"cqm8", L"cqm8i", L"cqm8p", L"cqmfile", L"crf", L"crf-max",
    L"crop-rect", L"dct-decimate", L"deadzone-inter", L"deadzone-intra", L"deblock", L"deterministic",
    L"direct", L"direct-pred", L"dpb-size", L"dump-yuv", L"fake-interlaced", L"fast-pskip", L"filler",
    L"filter", L"force-cfr", L"fps", L"frame-packing", L"frameref", L"fullrange", L"global-header",
    L"interlaced", L"intra-refresh", L"ip-factor", L"ipratio", L"keyint", L"keyint-min", L"level",
    L"level-idc", L"log", L"lookahead-threads", L"mastering-display", L"mbtree", L"me", L"me-range",
    L"merange", L"min-keyint", L"mixed-refs", L"mv-range", L"mv-range-thread", L"mvrange",
    L"mvrange-thread", L"n-deterministic", L"nal-hrd", L"nf", L"nr", L"open-gop", L"opencl",
    L"opencl-clbin", L"opencl-device", L"overscan", L"partitions", L"pass", L"pb-factor", L"pbratio",
    L"pic-struct", L"psnr", L"psy", L"psy-rd", L"qblur", L"qcomp", L"qp", L"qp-max", L"qp-min",
    L"qp-step", L"qpmax", L"qpmin", L"qpstep", L"ratetol", L"rc-lookahead", L"ref",
    L"repeat-headers", L"sar", L"scenecut", L"slice-max-mbs", L"slice-max-size", L"slice-min-mbs",
    L"sliced-threads", L"slices", L"slices-max", L"sps-id", L"ssim", L"stats", L"stitchable", L"subme",
    L"subq", L"sync-lookahead", L"tff", L"threads", L"transfer", L"trellis", L"vbv-bufsize",
    L"vbv-init", L"vbv-maxrate", L"videoformat", L"weight-b", L"weightb", L"weightp", L"zones"};

// Options whose value is a file name, in any of the readers: the output, the
// statistics of a multi-pass encode, the raw picture dump, the quantiser
// matrix file, the compiled OpenCL kernels, the quantiser file, timecodes in
// and out, and the input index.
const wchar_t* const kFileOptions[] = {L"output",  L"stats",  L"dump-yuv",  L"cqmfile",   L"opencl-clbin",
                                       L"qpfile",  L"index",  L"tcfile-in", L"tcfile-out"};

// The short options of the encoder's program that take a value: the rest of
// the word, or else the next word. "-o" is its output.
const wchar_t kShortValueOptions[] = L"ABbfIimopqrt";

// The resize methods the encoder's resize filter knows.
const wchar_t* const kResizeMethods[] = {L"fastbilinear", L"bilinear", L"bicubic", L"experimental",
                                         L"point",        L"area",     L"bicublin", L"gauss",
                                         L"sinc",         L"lanczos",  L"spline"};

template <size_t N>
bool InList(const wchar_t* const (&list)[N], const std::wstring& name) {
  for (const wchar_t* entry : list) {
    if (name == entry) return true;
  }
  return false;
}

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return text;
}

bool StartsWith(const std::wstring& text, const wchar_t* head) {
  return text.compare(0, std::wcslen(head), head) == 0;
}

// The lists above, made searchable once.
struct t_OptionTables {
  std::set<std::wstring> tool_set_switches;
  std::set<std::wstring> library;
  std::set<std::wstring> files;
  std::map<std::wstring, bool> program;  // the program's options: true when one takes a value
};

const t_OptionTables& Tables() {
  static const t_OptionTables tables = [] {
    t_OptionTables made;
    made.tool_set_switches.insert(std::begin(kToolSetSwitches), std::end(kToolSetSwitches));
    made.library.insert(std::begin(kLibraryOptions), std::end(kLibraryOptions));
    made.files.insert(std::begin(kFileOptions), std::end(kFileOptions));
    for (const wchar_t* option : kProgramValueOptions) made.program[option] = true;
    for (const wchar_t* option : kProgramSwitches) made.program[option] = false;
    return made;
  }();
  return tables;
}

// The first of the program's options (in the order of their names) that
// begins with `name`; the following ones that do come right after it.
std::map<std::wstring, bool>::const_iterator FirstBeginning(const std::wstring& name) {
  return Tables().program.lower_bound(name);
}

bool Begins(const std::map<std::wstring, bool>::const_iterator& option, const std::wstring& name) {
  return option != Tables().program.end() && option->first.compare(0, name.size(), name) == 0;
}

// The name as the library's parser reads it: "_" as "-", and a leading "no"
// or "no-" taken off (`negated` says so).
std::wstring LibraryName(const std::wstring& name, bool& negated) {
  std::wstring result = name;
  for (wchar_t& c : result) {
    if (c == L'_') c = L'-';
  }
  negated = StartsWith(result, L"no");
  if (negated) result.erase(0, result.size() > 2 && result[2] == L'-' ? 3 : 2);
  return result;
}

// Whether the word after "--name" is its value for every reader that takes
// the option at all. The tool set's encoder takes a value after every option
// but its switches; the encoder's program takes one after the options so
// listed, and reads an unambiguous beginning of an option's name as that
// option. A name neither knows is an error to both, so nothing follows.
bool TakesValue(const std::wstring& name) {
  const t_OptionTables& tables = Tables();
  if (tables.tool_set_switches.count(name) != 0) return false;
  const auto exact = tables.program.find(name);
  if (exact != tables.program.end()) return exact->second;
  bool matched = false;
  bool all_take_values = true;
  for (auto option = FirstBeginning(name); Begins(option, name); ++option) {
    matched = true;
    all_take_values = all_take_values && option->second;
  }
  if (matched) return all_take_values;
  bool negated = false;
  return tables.library.count(LibraryName(name, negated)) != 0;
}

bool QuantiserPresetName(const std::wstring& value) { return value == L"flat" || value == L"jvt"; }

// Whether a "name=value" setting, as the library's parser reads it, names a
// file. Zones carry such settings in their value.
bool LibrarySettingNamesFile(const std::wstring& name, const std::wstring& value) {
  bool negated = false;
  const std::wstring library = LibraryName(Lower(name), negated);
  // "cqm" takes a matrix preset's name, and anything else as a file's; a
  // negated one names the file "true" or "false".
  if (library == L"cqm") return negated || !QuantiserPresetName(value);
  return Tables().files.count(library) != 0;
}

bool ZonesNameFile(const std::wstring& zones) {
  // "start,end[,setting=value...]" zones, "/" between them.
  size_t start = 0;
  while (start <= zones.size()) {
    size_t end = zones.find_first_of(L",/", start);
    if (end == std::wstring::npos) end = zones.size();
    const std::wstring item = zones.substr(start, end - start);
    const size_t equals = item.find(L'=');
    if (LibrarySettingNamesFile(item.substr(0, equals),
                                equals == std::wstring::npos ? std::wstring() : item.substr(equals + 1)))
      return true;
    start = end + 1;
  }
  return false;
}

// Whether the encoder's program would read `name` as an abbreviation of an
// option that names a file: it completes a beginning of an option's name
// when that is the only option so beginning (or all such are alike), and
// takes an exact name as it stands.
bool AbbreviatesFileOption(const std::wstring& name) {
  if (name.empty() || Tables().program.count(name) != 0) return false;
  bool matched = false;
  for (auto option = FirstBeginning(name); Begins(option, name); ++option) {
    if (Tables().files.count(option->first) == 0) return false;
    matched = true;
  }
  return matched;
}

// Whether the long option `name` with `value` names a file for any reader:
// by its name, through the library's reading of the name, as an abbreviation
// the encoder's program completes, or through a zone's setting.
bool LongOptionNamesFile(const std::wstring& name, const std::wstring& value) {
  const std::wstring lower = Lower(name);
  if (LibrarySettingNamesFile(lower, value) || AbbreviatesFileOption(lower)) return true;
  bool negated = false;
  return LibraryName(lower, negated) == L"zones" && ZonesNameFile(value);
}

// The words the tool receives from `command_line` (its first word, the
// program's place, left out), or nothing with `check` set when quotes make
// the words uncertain: one left open would take in the words the program
// adds after the preset's, and two in a row are read differently by
// different Windows programs.
std::vector<std::wstring> Words(const std::wstring& command_line, t_CommandCheck& check) {
  std::vector<std::wstring> words = mox::process::SplitCommandLine(command_line);
  std::vector<std::wstring> followed = mox::process::SplitCommandLine(command_line + L" x");
  words.push_back(L"x");
  if (command_line.find(L"\"\"") != std::wstring::npos || followed != words) {
    check.fault = t_CommandFault::Quotes;
    return {};
  }
  words.pop_back();
  words.erase(words.begin());
  return words;
}

t_CommandCheck Fault(t_CommandFault fault, const std::wstring& text) { return {fault, text}; }

}  // namespace

t_CommandCheck CheckVideoCommand(const std::wstring& command) {
  t_CommandCheck check;
  // The video stages put a blank before a command that lacks one.
  const std::wstring line = command.empty() || command.front() != L' ' ? L" " + command : command;
  const std::vector<std::wstring> words = Words(line, check);
  for (size_t i = 0; i < words.size() && check.fault == t_CommandFault::None; ++i) {
    const std::wstring& word = words[i];
    if (word.size() >= 3 && StartsWith(word, L"--")) {
      const size_t equals = word.find(L'=');
      const std::wstring name = word.substr(2, equals == std::wstring::npos ? std::wstring::npos : equals - 2);
      std::wstring shown = word;
      std::wstring value;
      if (equals != std::wstring::npos) {
        value = word.substr(equals + 1);
      } else if (TakesValue(name)) {
        // Without one the option would take the next word the program adds.
        if (i + 1 >= words.size())
          return Fault(LongOptionNamesFile(name, value) ? t_CommandFault::FileOption : t_CommandFault::NoValue, word);
        value = words[++i];
        shown += L" " + value;
      }
      if (LongOptionNamesFile(name, value)) check = Fault(t_CommandFault::FileOption, shown);
    } else if (word.size() >= 2 && word[0] == L'-' && word[1] != L'-') {
      // Short options together in one word ("-8w"); the first that takes a
      // value takes the rest of the word, or else the next word.
      for (size_t k = 1; k < word.size(); ++k) {
        if (std::wcschr(kShortValueOptions, word[k]) == nullptr) continue;
        const bool output = word[k] == L'o';
        const bool value_follows = k + 1 == word.size();
        if (value_follows && i + 1 >= words.size()) {
          check = Fault(output ? t_CommandFault::FileOption : t_CommandFault::NoValue, word);
        } else {
          const std::wstring shown = value_follows ? word + L" " + words[++i] : word;
          if (output) check = Fault(t_CommandFault::FileOption, shown);
        }
        break;
      }
    } else {
      // The encoder takes its first word that is not an option for its input;
      // "--" makes every later word one.
      check = Fault(t_CommandFault::LooseWord, word);
    }
  }
  return check;
}

t_CommandCheck CheckAudioCommand(const std::wstring& command) {
  t_CommandCheck check;
  const std::vector<std::wstring> words = Words(command, check);
  for (size_t i = 0; i < words.size() && check.fault == t_CommandFault::None; ++i) {
    const std::wstring& word = words[i];
    if (word.size() < 2 || word[0] != L'-') {
      check = Fault(t_CommandFault::LooseWord, word);
      continue;
    }
    const size_t letters = word.find_first_not_of(L'-');
    const std::wstring name = letters == std::wstring::npos ? std::wstring() : Lower(word.substr(letters));
    // -if and -of name its input and output; the quality, the bit rates and
    // the period of the two-pass mode take a value.
    const bool file = StartsWith(name, L"if") || StartsWith(name, L"of");
    if (file || word == L"-q" || word == L"-br" || word == L"-cbr" || word == L"-2passperiod") {
      if (i + 1 >= words.size()) return Fault(file ? t_CommandFault::FileOption : t_CommandFault::NoValue, word);
      const std::wstring& value = words[++i];
      if (file) check = Fault(t_CommandFault::FileOption, word + L" " + value);
    }
  }
  return check;
}

bool KnownResizeMethod(const std::wstring& method) {
  return method.empty() || InList(kResizeMethods, Lower(method));
}

std::wstring ResizeMethodList() {
  std::wstring list;
  for (const wchar_t* method : kResizeMethods) list += (list.empty() ? L"" : L", ") + std::wstring(method);
  return list;
}
