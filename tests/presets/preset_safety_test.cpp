// SPDX-License-Identifier: GPL-2.0-or-later
// Presets whose commands or resize method could make a tool read or write a
// file of their own choosing are passed over at loading, with a warning.
#include <gtest/gtest.h>

#include <string>

#include "presets/config.h"
#include "sys/text.h"
#include "tests/presets/config_support.h"

namespace {

using mox::sys::FromUtf8;
using mox::sys::ToUtf8;
using namespace ke_presets_test;

// Checks which commands and resize methods keep a preset from loading, and the exact warning given
// for it. Three tables hold the cases: video commands, audio commands and resize methods. The
// command tables share ExpectLoading, which places the odd command between two plain presets and
// compares the list, the skip entry and the sentence of the warning; the method table does the
// same with one plain preset in front. The final test sends the built-in default through the same
// checks.
struct t_CommandCase {
  const char* name;
  std::string command;  // as written in the XML attribute
  // None marks a command that must load, and the text is then left empty; it is empty for Quotes
  // too, as that warning quotes no words.
  t_CommandFault fault;
  std::wstring text;    // the words the warning names
};

// `text` as an XML attribute's value holds it.
std::string Escaped(const std::string& text) {
  // The double quote is the one character replaced, because it would end the attribute: --tune
  // "film" becomes --tune &quot;film&quot;. A command holding & or < would need more than this,
  // since those go through unchanged.
  std::string out;
  // Both arms must have the same type, hence a string of one character for the plain case.
  for (const char c : text) out += c == '"' ? std::string("&quot;") : std::string(1, c);
  return out;
}

// Loads a configuration of three presets whose second holds `odd_video` and
// `odd_audio`, and checks that it alone is passed over for `fault`, or, with
// no fault, that all three load with their commands unchanged.
void ExpectLoading(const std::string& odd_video, const std::string& odd_audio, const t_CommandCase& c, bool audio) {
  std::vector<t_Preset> presets;
  const t_ConfigReport report =
      ReportFor(Document(Preset("name=\"first\"", "cmd=\" --crf 20\"") +
                         Preset("name=\"odd\"", "cmd=\"" + Escaped(odd_video) + "\"", Escaped(odd_audio)) +
                         Preset("name=\"last\"", "cmd=\" --crf 22\"")),
                presets);
  // Used in either case, since the first and last presets load whatever happens to the odd one.
  EXPECT_EQ(report.file, t_ConfigFile::Used);
  if (c.fault == t_CommandFault::None) {
    ASSERT_EQ(Names(presets), (std::vector<std::wstring>{L"first", L"odd", L"last"})) << ToUtf8(AllWarnings(report));
    // An accepted command must leave no trace at all, not even a warning beside a loaded preset.
    EXPECT_TRUE(ConfigWarnings(report).empty()) << ToUtf8(AllWarnings(report));
    return;
  }
  EXPECT_EQ(Names(presets), (std::vector<std::wstring>{L"first", L"last"}));
  // Fatal on a mismatch, because the next line refers to entry 0.
  ASSERT_EQ(report.skipped.size(), 1u);
  const t_SkippedPreset& skip = report.skipped[0];
  EXPECT_EQ(skip.number, 2u);
  EXPECT_EQ(skip.reason, t_SkipReason::UnsafeCommand);
  // Tells which of the preset's two commands was at fault; the warning takes its word audio or
  // video from the same distinction.
  EXPECT_EQ(skip.audio, audio);
  EXPECT_EQ(skip.fault, c.fault);
  EXPECT_EQ(skip.text, c.text);
  const std::wstring warnings = AllWarnings(report);
  // The expected sentence is put together from this lead and an ending chosen by the fault. For
  // the row DumpYuv it starts: preset 2 ("odd") skipped: its video command holds "--dump-yuv
  // /tmp/x.yuv".
  const std::wstring lead = L"preset 2 (\"odd\") skipped: its " + std::wstring(audio ? L"audio" : L"video");
  const std::wstring quoted = L"\"" + c.text + L"\"";
  std::wstring said;
  // The wording is spelled out here rather than taken from the program, so a changed message has
  // to be changed here too.
  switch (c.fault) {
    case t_CommandFault::FileOption:
      said = L" command holds " + quoted +
             L", which names a file: only the program chooses the files its tools read and write";
      break;
    case t_CommandFault::LooseWord:
      said = L" command holds " + quoted +
             L", which is neither an option nor an option's value and would be taken for a file to read";
      break;
    case t_CommandFault::NoValue:
      said = L" command ends with " + quoted + L", which needs a value";
      break;
    // Reached for Quotes, as None returned earlier. A new fault would land here as well and be
    // compared with the wrong sentence, so it needs a case of its own.
    default:
      said = L" command has double quotes that do not pair up, or two in a row";
      break;
  }
  // AllWarnings ends each warning with a line feed; including it in the search makes the sentence
  // match to its very end, not just its beginning.
  EXPECT_NE(warnings.find(lead + said + L"\n"), std::wstring::npos) << ToUtf8(warnings);
}

// Fixture for commands placed in the video element.
class VideoCommands : public ::testing::TestWithParam<t_CommandCase> {};

// The audio command is a plain one, so a skip can come from the video command alone.
TEST_P(VideoCommands, ThatNameFilesOrInputsKeepTheirPresetOut) {
  ExpectLoading(GetParam().command, " -q 0.5", GetParam(), false);
}

using F = t_CommandFault;

// Each option decides what happens to the next word. In "--tune film grain" the value is film, so
// grain is loose; --quiet takes none, so a path after it is loose at once. In "-8o" the 8 is a
// switch and the o takes the next word. Abbreviations such as --dump count as the file option, yet
// --qp, --opencl and --output-depth are options in their own right and load. --cqm accepts flat
// and jvt, in small letters; other values count as files. Zones are parted by '/', and settings in
// later zones are examined too.
INSTANTIATE_TEST_SUITE_P(
    Table, VideoCommands,
    ::testing::Values(
        // Every option of the encoders that names a file, in each form.
        t_CommandCase{"DumpYuv", " --crf 20 --dump-yuv /tmp/x.yuv", F::FileOption, L"--dump-yuv /tmp/x.yuv"},
        t_CommandCase{"DumpYuvEquals", " --dump-yuv=/tmp/x.yuv --crf 20", F::FileOption, L"--dump-yuv=/tmp/x.yuv"},
        t_CommandCase{"DumpYuvUnderscore", " --dump_yuv /tmp/x", F::FileOption, L"--dump_yuv /tmp/x"},
        t_CommandCase{"DumpYuvNegated", " --no-dump-yuv 0", F::FileOption, L"--no-dump-yuv 0"},
        t_CommandCase{"DumpYuvNegatedTogether", " --nodump_yuv=0", F::FileOption, L"--nodump_yuv=0"},
        t_CommandCase{"DumpYuvCapitals", " --DUMP-YUV /tmp/x", F::FileOption, L"--DUMP-YUV"},
        t_CommandCase{"DumpYuvAbbreviated", " --dump /tmp/x", F::FileOption, L"--dump /tmp/x"},
        t_CommandCase{"DumpYuvQuoted", " \"--dump-yuv\" \"/tmp/a b\"", F::FileOption, L"--dump-yuv /tmp/a b"},
        t_CommandCase{"DumpYuvLast", " --crf 20 --dump-yuv", F::FileOption, L"--dump-yuv"},
        t_CommandCase{"Stats", " --stats /tmp/s.log", F::FileOption, L"--stats /tmp/s.log"},
        t_CommandCase{"StatsAbbreviated", " --stat=/tmp/s.log", F::FileOption, L"--stat=/tmp/s.log"},
        t_CommandCase{"CqmFile", " --cqmfile /etc/passwd", F::FileOption, L"--cqmfile /etc/passwd"},
        t_CommandCase{"CqmNamingAFile", " --cqm /etc/passwd", F::FileOption, L"--cqm /etc/passwd"},
        t_CommandCase{"CqmCapitalFlat", " --cqm=Flat", F::FileOption, L"--cqm=Flat"},
        t_CommandCase{"CqmNegated", " --no-cqm flat", F::FileOption, L"--no-cqm flat"},
        t_CommandCase{"OpenclClbin", " --opencl --opencl-clbin /tmp/k.bin", F::FileOption,
                      L"--opencl-clbin /tmp/k.bin"},
        t_CommandCase{"Output", " --output /tmp/o.mp4", F::FileOption, L"--output /tmp/o.mp4"},
        t_CommandCase{"OutputShort", " -o /tmp/o.mp4", F::FileOption, L"-o /tmp/o.mp4"},
        t_CommandCase{"OutputShortJoined", " -o/tmp/o.mp4", F::FileOption, L"-o/tmp/o.mp4"},
        t_CommandCase{"OutputShortAfterSwitch", " -8o /tmp/o.mp4", F::FileOption, L"-8o /tmp/o.mp4"},
        t_CommandCase{"OutputShortLast", " --crf 20 -o", F::FileOption, L"-o"},
        t_CommandCase{"QpFile", " --qpfile /etc/passwd", F::FileOption, L"--qpfile /etc/passwd"},
        t_CommandCase{"TimecodesIn", " --tcfile-in /etc/passwd", F::FileOption, L"--tcfile-in /etc/passwd"},
        t_CommandCase{"TimecodesOut", " --tcfile-out=/tmp/t.txt", F::FileOption, L"--tcfile-out=/tmp/t.txt"},
        t_CommandCase{"Index", " --index /tmp/i.ffindex", F::FileOption, L"--index /tmp/i.ffindex"},
        t_CommandCase{"ZoneSetting", " --zones 0,100,dump-yuv=/tmp/x", F::FileOption, L"--zones 0,100,dump-yuv=/tmp/x"},
        t_CommandCase{"LaterZoneSetting", " --zones=0,10,q=20/20,30,stats=/x", F::FileOption,
                      L"--zones=0,10,q=20/20,30,stats=/x"},
        // Words the encoder would take for its input.
        t_CommandCase{"InputAfterValue", " --crf 20 /etc/passwd", F::LooseWord, L"/etc/passwd"},
        t_CommandCase{"InputFirst", " /etc/passwd --crf 20", F::LooseWord, L"/etc/passwd"},
        t_CommandCase{"InputAfterSwitch", " --quiet /etc/passwd", F::LooseWord, L"/etc/passwd"},
        t_CommandCase{"AfterAProgramSwitch", " --force-cfr 1", F::LooseWord, L"1"},
        t_CommandCase{"AfterAnUnknownOption", " --frobnicate /etc/passwd", F::LooseWord, L"/etc/passwd"},
        t_CommandCase{"EndOfOptions", " --crf 20 -- --ref 4", F::LooseWord, L"--"},
        t_CommandCase{"StandardInput", " --crf 20 -", F::LooseWord, L"-"},
        t_CommandCase{"QuotedBlank", " --crf 20 \" \"", F::LooseWord, L" "},
        t_CommandCase{"WithoutLeadingBlank", "--crf 20 x", F::LooseWord, L"x"},
        t_CommandCase{"SecondValue", " --tune film grain", F::LooseWord, L"grain"},
        // The last option would take the next word the program adds.
        t_CommandCase{"ValueMissing", " --crf 20 --preset", F::NoValue, L"--preset"},
        t_CommandCase{"ShortValueMissing", " -B", F::NoValue, L"-B"},
        // Quotes that would change the words the program adds.
        t_CommandCase{"OpenQuote", " --crf \"20", F::Quotes, L""},
        t_CommandCase{"OpenQuoteLater", " --crf 20 --tune \"film", F::Quotes, L""},
        t_CommandCase{"TwoQuotes", " --tune \"\"film", F::Quotes, L""},
        // Accepted as they stand.
        t_CommandCase{"Preview",
                      " --preset placebo --ratetol 100.0 --ref 4 --bitrate 500 --level 4.1 --vbv-bufsize 50000 "
                      "--vbv-maxrate 62500 --log-level none --quiet",
                      F::None, L""},
        t_CommandCase{"ManyOptions",
                      " --crf 20 --preset slow --tune film --profile high --keyint 250 --min-keyint 25 --b-adapt 2 "
                      "--me umh --subme 9 --trellis 2 --psy-rd 1.0:0.15 --aq-mode 1 --partitions all --direct auto "
                      "--weightp 2 --no-fast-pskip --no-dct-decimate --threads auto --colormatrix bt709 --sar 1:1 "
                      "--video-filter resize:width=640,height=360,method=spline",
                      F::None, L""},
        t_CommandCase{"Deluxe", " --crf 16 --preset placebo --deblock 0:-1 --log-level none --quiet", F::None, L""},
        t_CommandCase{"NegativeValues", " --deblock -1:-1 --chroma-qp-offset -2", F::None, L""},
        t_CommandCase{"EqualsForms", " --crf=20 --tune=film --deblock=1:0", F::None, L""},
        t_CommandCase{"QuantiserPresets", " --cqm flat --cqm=jvt", F::None, L""},
        t_CommandCase{"OptionsBeginningFileOptions", " --qp 20 --opencl --opencl-device 0", F::None, L""},
        t_CommandCase{"OutputDepthAndSpace", " --output-depth 10 --output-csp i444", F::None, L""},
        t_CommandCase{"Zones", " --zones 0,100,q=20/200,300,b=0.5,crf=18", F::None, L""},
        t_CommandCase{"LibraryNames", " --subq 7 --global-header 1 --no-mbtree --nf", F::None, L""},
        t_CommandCase{"ShortOptions", " -B 500 -b3 -8w -r 4", F::None, L""},
        t_CommandCase{"QuotedValue", " --tune \"film\" --preset \"very slow\"", F::None, L""},
        t_CommandCase{"UnknownOptions", " --a --b", F::None, L""},
        t_CommandCase{"NoBlankBefore", "--crf 20", F::None, L""},
        t_CommandCase{"TabsAndTrailingBlanks", "\t--crf\t20  ", F::None, L""}),
    [](const auto& info) { return std::string(info.param.name); });

// Fixture for commands placed in the audio element; it is separate so that the two tables can
// reuse names such as OpenQuote.
class AudioCommands : public ::testing::TestWithParam<t_CommandCase> {};

// Mirrors the video test: the video command is fixed and plain, and the audio flag tells
// ExpectLoading which word the warning must hold.
TEST_P(AudioCommands, ThatNameFilesOrInputsKeepTheirPresetOut) {
  ExpectLoading(" --crf 21", GetParam().command, GetParam(), true);
}

// The leading blank matters. In " -if /etc/passwd" it leaves the first place empty, and -if is
// read as an option with its value. Without it, -if itself takes that place and the path remains
// as a loose word, hence another fault for nearly the same text. Capitals do not hide a file
// option here: -IF is refused together with its value. An empty command is accepted.
INSTANTIATE_TEST_SUITE_P(
    Table, AudioCommands,
    ::testing::Values(t_CommandCase{"Input", " -if /etc/passwd", F::FileOption, L"-if /etc/passwd"},
                      t_CommandCase{"Output", " -q 0.5 -of /tmp/x.mp4", F::FileOption, L"-of /tmp/x.mp4"},
                      t_CommandCase{"Capitals", " -IF /etc/passwd", F::FileOption, L"-IF /etc/passwd"},
                      t_CommandCase{"OutputLast", " -q 0.5 -of", F::FileOption, L"-of"},
                      t_CommandCase{"LooseWord", " -q 0.5 /etc/passwd", F::LooseWord, L"/etc/passwd"},
                      // The command line begins with the preset's text, whose
                      // first word stands in the program's place.
                      t_CommandCase{"FirstWordIsTheProgramsPlace", "-if /etc/passwd", F::LooseWord, L"/etc/passwd"},
                      t_CommandCase{"ValueMissing", " -br", F::NoValue, L"-br"},
                      t_CommandCase{"OpenQuote", " -q \"0.5", F::Quotes, L""},
                      t_CommandCase{"Quality", " -q 0.5", F::None, L""},
                      t_CommandCase{"Bitrate", " -br 96000", F::None, L""},
                      t_CommandCase{"Profiles", " -he -cbr 64000 -2pass -ignorelength", F::None, L""},
                      t_CommandCase{"Empty", "", F::None, L""}),
    [](const auto& info) { return std::string(info.param.name); });

// One resize method and whether a preset naming it loads.
struct t_MethodCase {
  const char* name;
  std::string method;
  bool known;
};

// Fixture for the resize_method attribute.
class ResizeMethods : public ::testing::TestWithParam<t_MethodCase> {};

// The method is put into the encoder's command line as it stands.
TEST_P(ResizeMethods, OnlyTheEncodersNamesLoad) {
  const t_MethodCase& c = GetParam();
  std::vector<t_Preset> presets;
  // The method goes into the XML unescaped, so the rows must not hold quotes, & or <. The odd
  // preset also sets a width limit, so that its method belongs to an actual resize.
  const t_ConfigReport report = ReportFor(
      Document(Preset("name=\"first\"", "cmd=\" --crf 20\"") +
               Preset("name=\"odd\"", "cmd=\" --crf 21\" max_width=\"320\" resize_method=\"" + c.method + "\"")),
      presets);
  if (c.known) {
    // Fatal on a mismatch, as the next line reads entry 1.
    ASSERT_EQ(Names(presets), (std::vector<std::wstring>{L"first", L"odd"}));
    // The comparison with the known names ignores case, but the text itself is not changed:
    // LANCZOS stays in capitals.
    EXPECT_EQ(presets[1].resize_method, FromUtf8(c.method));  // as written
    EXPECT_TRUE(report.skipped.empty());
    return;
  }
  EXPECT_EQ(Names(presets), std::vector<std::wstring>{L"first"});
  ASSERT_EQ(report.skipped.size(), 1u);
  EXPECT_EQ(report.skipped[0].reason, t_SkipReason::UnknownResizeMethod);
  // The whole value is reported, not just the part that differs from a known name:
  // "spline,width=2" appears complete.
  EXPECT_EQ(report.skipped[0].text, FromUtf8(c.method));
  const std::wstring warnings = AllWarnings(report);
  // The names are listed in a fixed order, so adding or moving one in the program's list means
  // changing this text as well.
  EXPECT_NE(warnings.find(L"preset 2 (\"odd\") skipped: its resize_method \"" + FromUtf8(c.method) +
                          L"\" is none the encoder knows (fastbilinear, bilinear, bicubic, experimental, point, "
                          L"area, bicublin, gauss, sinc, lanczos, spline)"),
            std::wstring::npos)
      << ToUtf8(warnings);
}

// A value must equal a whole known name. "splines" and "spline,width=2" begin with one and are
// still refused, and " spline" shows that blanks are not trimmed. Without this, the second word of
// "spline --dump-yuv /tmp/x" would reach the command line as an option. An empty method is
// accepted, which is also what a missing attribute gives.
INSTANTIATE_TEST_SUITE_P(Table, ResizeMethods,
                         ::testing::Values(t_MethodCase{"Injected", "spline --dump-yuv /tmp/x", false},
                                           t_MethodCase{"Appended", "spline,width=2", false},
                                           t_MethodCase{"Unknown", "splines", false},
                                           t_MethodCase{"LeadingBlank", " spline", false},
                                           t_MethodCase{"Spline", "spline", true},
                                           t_MethodCase{"Capitals", "LANCZOS", true},
                                           t_MethodCase{"Mixed", "FastBilinear", true},
                                           t_MethodCase{"Missing", "", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Writes the default to a file and loads it from there, so that it passes through the same checks
// as a user's file.
TEST(PresetSafety, TheBuiltInDefaultLoadsWithoutAWarning) {
  std::vector<t_Preset> presets;
  const t_ConfigReport report = ReportFor(DefaultConfig(), presets);
  // Used is the telling check: had the default been refused as a file, the fallback, which is the
  // same text, could not make up for it in the report.
  EXPECT_EQ(report.file, t_ConfigFile::Used);
  EXPECT_EQ(Names(presets), kBuiltInNames);
  // A single preset passed over would leave the file Used, so the list above and this check are
  // needed to notice it.
  EXPECT_TRUE(ConfigWarnings(report).empty()) << ToUtf8(AllWarnings(report));
}

}  // namespace
