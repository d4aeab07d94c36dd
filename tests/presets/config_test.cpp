// SPDX-License-Identifier: GPL-2.0-or-later
#include "presets/config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "presets/config_xml.h"
#include "sys/module.h"
#include "sys/paths.h"
#include "sys/text.h"
#include "tests/presets/config_support.h"
#include "tests/support/temp_folder.h"

namespace {

using ke_test::t_TempFolder;
using mox::sys::ToUtf8;
using namespace ke_presets_test;

// Goes through a real file in place of a string, so the tests also cover opening and decoding. The
// load's return value and report are dropped. When the file is unusable, the returned list is
// whatever `fallback` yields, or empty if that fails too, as NoPresetAnywhereIsReported relies on.
std::vector<t_Preset> LoadFromText(const std::string& config, const std::string& fallback = DefaultConfig()) {
  t_TempFolder temp;
  const std::wstring path = temp / L"Kivra Encoder.config.xml";
  ke_test::WriteFile(path, config);
  std::vector<t_Preset> presets;
  LoadPresetsFrom(presets, path, fallback.data(), fallback.size());
  return presets;
}

// Reaches the built-in document by naming a file that does not exist in a fresh folder. The exact
// texts are pinned, blanks included, so an edit to the built-in default has to be repeated here.
TEST(BuiltInDefault, HoldsTheFourPresetsExactly) {
  t_TempFolder temp;
  const std::string fallback = DefaultConfig();
  // DefaultConfig returns an empty string when the resource cannot be loaded; stopping here tells
  // that apart from a parsing failure further down.
  ASSERT_FALSE(fallback.empty());
  ASSERT_EQ(fallback.substr(0, 3), "\xEF\xBB\xBF");  // UTF-8 with a byte-order mark
  std::vector<t_Preset> presets;
  ASSERT_TRUE(LoadPresetsFrom(presets, temp / L"missing.xml", fallback.data(), fallback.size()));
  // The checks below index presets 0 to 3, so a wrong count or order has to end the test here.
  ASSERT_EQ(Names(presets), kBuiltInNames);

  const t_Preset& preview = presets[0];
  EXPECT_EQ(preview.hint, L"Small size, suitable for online player. Video is resized to fit in 480x360 box.");
  EXPECT_EQ(preview.suffix, L"_preview");
  EXPECT_TRUE(preview.on);
  EXPECT_FALSE(preview.console);
  EXPECT_EQ(preview.audio_cmd, L" -br 96000");
  EXPECT_EQ(preview.video_cmd,
            L" --preset placebo --ratetol 100.0 --ref 4 --bitrate 500 --level 4.1 --vbv-bufsize 50000 "
            L"--vbv-maxrate 62500 --log-level none --quiet");
  EXPECT_EQ(preview.pass_count, 3);
  EXPECT_EQ(preview.max_width, 480u);
  EXPECT_EQ(preview.max_height, 360u);
  EXPECT_EQ(preview.resize_method, L"spline");

  const t_Preset& standart = presets[1];
  EXPECT_TRUE(standart.on);
  EXPECT_EQ(standart.audio_cmd, L" -q 0.5");
  EXPECT_NE(standart.video_cmd.find(L"62500  --log-level"), std::wstring::npos);  // two blanks kept
  EXPECT_EQ(standart.pass_count, 2);
  EXPECT_EQ(standart.base_bitrate, 1500u);
  EXPECT_EQ(standart.max_bitrate, 3500u);

  const t_Preset& deluxe = presets[2];
  // A missing flag keeps the earlier preset's value, so off after standart's on means that the
  // built-in document states it for deluxe.
  EXPECT_FALSE(deluxe.on);
  EXPECT_TRUE(deluxe.use_10bit);
  EXPECT_EQ(deluxe.audio_cmd, L" -q 1.0");
  EXPECT_EQ(deluxe.video_cmd, L" --crf 16 --preset placebo --deblock 0:-1 --log-level none --quiet");

  const t_Preset& express = presets[3];
  EXPECT_FALSE(express.on);
  EXPECT_EQ(express.pass_count, 1);
  EXPECT_EQ(express.base_bitrate, 1500u);
  EXPECT_EQ(express.max_bitrate, 5000u);
  // Zero here follows preview's 480. Numbers carry over from preset to preset, so this also guards
  // against the preview's box leaking into the later presets.
  EXPECT_EQ(express.max_width, 0u);
}

// `name` becomes part of the test's name, where googletest takes letters, digits and underscores
// and wants no duplicates. `config` is the whole text of the file.
struct t_FallbackCase {
  const char* name;
  std::string config;
};

class FallsBackToBuiltIn : public ::testing::TestWithParam<t_FallbackCase> {};

// Comparing the whole list of names shows two things at once: the fallback was taken, and nothing
// of the rejected file was mixed into it.
TEST_P(FallsBackToBuiltIn, WhenTheFileYieldsNoPreset) {
  EXPECT_EQ(Names(LoadFromText(GetParam().config)), kBuiltInNames);
}

// The cases run from text that is no complete document, through a wrong root or a missing presets
// element, to presets that are found but lack a name or a video command. Names are matched with
// case, so Kivra_Encoder is a foreign root.
INSTANTIATE_TEST_SUITE_P(
    Configs, FallsBackToBuiltIn,
    ::testing::Values(
        t_FallbackCase{"NotWellFormed", "<kivra_encoder><presets>"},
        t_FallbackCase{"EmptyFile", ""},
        t_FallbackCase{"OtherRoot",
                       "<other><presets>" + Preset("name=\"a\"", "cmd=\" --crf 1\"") + "</presets></other>"},
        t_FallbackCase{"RootNameCaseDiffers",
                       "<Kivra_Encoder><presets>" + Preset("name=\"a\"", "cmd=\" --crf 1\"") +
                           "</presets></Kivra_Encoder>"},
        t_FallbackCase{"NoPresetsElement", "<kivra_encoder><preset name=\"a\"/></kivra_encoder>"},
        t_FallbackCase{"OnlyPresetLacksVideoCmd", Document(Preset("name=\"a\"", "pass_count=\"1\""))},
        t_FallbackCase{"OnlyPresetHasNoVideo", Document("<preset name=\"a\"><audio cmd=\" -q 1\"/></preset>")},
        t_FallbackCase{"OnlyPresetHasEmptyName", Document(Preset("name=\"\"", "cmd=\" --crf 1\""))}),
    [](const auto& info) { return std::string(info.param.name); });

// One usable preset is enough to leave out all four built-in ones; the two lists are not merged.
TEST(LoadPresets, AUsableFileReplacesTheBuiltInPresetsWholly) {
  const auto presets = LoadFromText(Document(Preset("name=\"mine\" on=\"1\"", "cmd=\" --crf 20\"")));
  ASSERT_EQ(Names(presets), std::vector<std::wstring>{L"mine"});
  EXPECT_EQ(presets[0].video_cmd, L" --crf 20");
}

// The comment, the foreign element and the loose text are passed over, and the nameless preset
// does not end the walk: "third" comes after it and still loads.
TEST(LoadPresets, SkipsPresetsWithoutNameAndOtherChildren) {
  const auto presets = LoadFromText(Document(
      Preset("name=\"first\"", "cmd=\" --a\"") + "<!-- note --><other name=\"x\"/>text" +
      Preset("name=\"\"", "cmd=\" --b\"") + Preset("name=\"third\"", "cmd=\" --c\"")));
  EXPECT_EQ(Names(presets), (std::vector<std::wstring>{L"first", L"third"}));
}

// Presets are read one after another into one working record, and a failed read leaves the field
// as it was. For pass_count the record goes 2, then 3 from the nameless preset, and "2.5" fails,
// so c gets 3. Reordering or removing a preset in a file can therefore change the ones after it.
TEST(LoadPresets, NumbersAndFlagsCarryOverFromTheEarlierPreset) {
  const auto presets = LoadFromText(Document(
      Preset("name=\"a\" on=\"1\" console=\"1\"",
             "cmd=\" --a\" max_bitrate=\"3500\" pass_count=\"2\" max_width=\"640\" use_10bit=\"1\"") +
      // skipped, yet its values enter the working record
      Preset("name=\"\" on=\"0\"", "cmd=\" --b\" max_height=\"480\" pass_count=\"3\"") +
      Preset("name=\"c\" on=\"true\"", "cmd=\" --c\" pass_count=\"2.5\" max_width=\"-1\" use_10bit=\" 1\"")));
  ASSERT_EQ(presets.size(), 2u);
  const t_Preset& c = presets[1];
  EXPECT_EQ(c.max_bitrate, 3500u);     // missing: the first preset's value
  EXPECT_EQ(c.max_height, 480u);       // from the skipped preset
  EXPECT_EQ(c.pass_count, 3);          // "2.5" invalid: the skipped preset's 3 stays
  // The minus sign is accepted and wraps around in 32 bits: 2^32 - 1 = 4294967295. This is a
  // successful read, so it replaces the 640 of the first preset.
  EXPECT_EQ(c.max_width, 4294967295u);  // "-1"
  EXPECT_FALSE(c.on);                  // "true" invalid: the skipped preset's "0" stays
  EXPECT_TRUE(c.console);              // missing: carried from the first
  EXPECT_TRUE(c.use_10bit);            // " 1" invalid: carried
  EXPECT_EQ(c.audio_cmd, L" -q 0.5");  // texts are always overwritten
}

// Texts follow the opposite rule to numbers and flags: a missing one is stored as empty. If they
// carried over, preset b would take the suffix "_a" and the method "bicubic" from a.
TEST(LoadPresets, TextsAreOverwrittenEvenWhenMissing) {
  const auto presets = LoadFromText(Document(
      Preset("name=\"a\" hint=\"tip\" suffix=\"_a\"", "cmd=\" --a\" resize_method=\"bicubic\"") +
      "<preset name=\"b\"><video cmd=\" --b\"/></preset>"));
  ASSERT_EQ(presets.size(), 2u);
  EXPECT_EQ(presets[1].hint, L"");
  EXPECT_EQ(presets[1].suffix, L"");
  EXPECT_EQ(presets[1].audio_cmd, L"");  // no audio element: no audio
  EXPECT_EQ(presets[1].resize_method, L"");
}

// With two presets elements under the root, the second is not read, so "two" does not appear.
TEST(LoadPresets, FirstElementAndFirstAttributeCount) {
  const auto presets = LoadFromText(
      "<kivra_encoder><presets>" + Preset("name=\"one\"", "cmd=\" --one\"") +
      "</presets><presets>" + Preset("name=\"two\"", "cmd=\" --two\"") + "</presets></kivra_encoder>");
  EXPECT_EQ(Names(presets), std::vector<std::wstring>{L"one"});
}

// A line feed written as a character reference survives in the value, while white space typed
// directly turns into a blank. The suffix table further down depends on this difference to get
// control characters through.
TEST(LoadPresets, AttributeValuesAreNormalisedAsXmlSays) {
  const auto presets =
      LoadFromText(Document(Preset("name=\"a&amp;b\" hint=\"line&#10;two\tx\"", "cmd=\" --crf 1\"")));
  ASSERT_EQ(presets.size(), 1u);
  EXPECT_EQ(presets[0].name, L"a&b");
  EXPECT_EQ(presets[0].hint, L"line\ntwo x");  // a literal tab becomes a blank
}

struct t_EncodingCase {
  const char* name;
  std::string bytes;
};

// Puts the byte-order mark FF FE first and then each character as its low byte and a zero high
// byte, so '<' becomes 3C 00. This holds for ASCII input alone: the bytes of a longer UTF-8
// sequence would each become a character of their own.
std::string Utf16Le(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

// Shared by both UTF-8 cases, so that the byte-order mark is the one difference between them.
const std::string kSmallDoc =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + Document(Preset("name=\"enc\"", "cmd=\" --crf 1\""));

class ConfigEncodings : public ::testing::TestWithParam<t_EncodingCase> {};

// If an encoding were misread and the parse failed, the four built-in names would come back in
// place of "enc".
TEST_P(ConfigEncodings, Load) {
  EXPECT_EQ(Names(LoadFromText(GetParam().bytes)), std::vector<std::wstring>{L"enc"});
}

INSTANTIATE_TEST_SUITE_P(
    Files, ConfigEncodings,
    ::testing::Values(t_EncodingCase{"Utf8", kSmallDoc}, t_EncodingCase{"Utf8WithBom", "\xEF\xBB\xBF" + kSmallDoc},
                      t_EncodingCase{"Utf16Le",
                                     Utf16Le("<?xml version=\"1.0\" encoding=\"utf-16\"?>" +
                                             Document(Preset("name=\"enc\"", "cmd=\" --crf 1\"")))}),
    [](const auto& info) { return std::string(info.param.name); });

// Each letter takes two bytes in the file and must arrive as one wide character: D0 9F gives 0x10
// * 64 + 0x1F = 0x41F, the first one expected below.
TEST(LoadPresets, NonAsciiNamesSurvive) {
  const auto presets =
      LoadFromText("\xEF\xBB\xBF" + Document(Preset("name=\"\xD0\x9F\xD1\x80\xD0\xB5\xD0\xB2\xD1\x8C\xD1\x8E\"",
                                                      "cmd=\" --crf 1\"")));
  ASSERT_EQ(presets.size(), 1u);
  EXPECT_EQ(presets[0].name, L"\u041f\u0440\u0435\u0432\u044c\u044e");
}

// Something exists at the path but cannot be read as a file. The load still returns true, because
// the fallback supplied presets; the report and its single warning are what set this apart from a
// missing file, which gives no warning.
TEST(LoadPresets, AFolderNamedLikeTheFileGivesTheBuiltInPresets) {
  t_TempFolder temp;
  const std::wstring path = temp / L"Kivra Encoder.config.xml";
  ke_test::MakeFolder(path);
  const std::string fallback = DefaultConfig();
  std::vector<t_Preset> presets;
  t_ConfigReport report;
  ASSERT_TRUE(LoadPresetsFrom(presets, path, fallback.data(), fallback.size(), &report));
  EXPECT_EQ(Names(presets), kBuiltInNames);
  EXPECT_EQ(report.file, t_ConfigFile::NotRegular);
  EXPECT_TRUE(report.built_in);
  const auto warnings = ConfigWarnings(report);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find(L"is not a regular file"), std::wstring::npos) << ToUtf8(warnings[0]);
}

TEST(ConfigReport, AMalformedFileIsNamedWithTheParsersMessageAndPosition) {
  std::vector<t_Preset> presets;
  // The closing tag is wrong at character 51 (from 0): "</presets>" where
  // "</preset>" belongs.
  const std::string config = "<kivra_encoder><presets><preset name=\"a\"><video cmd=\"x\"/></presets></kivra_encoder>";
  const t_ConfigReport report = ReportFor(config, presets);
  EXPECT_EQ(Names(presets), kBuiltInNames);
  EXPECT_EQ(report.file, t_ConfigFile::Malformed);
  EXPECT_TRUE(report.built_in);
  EXPECT_EQ(report.parse_error, L"Start-end tags mismatch");
  // The offset counts from 0 and points at the tag's name, past the two characters "</". The text
  // before the tag is 15 + 9 + 17 + 16 = 57 characters long, so the expected offset is 59.
  EXPECT_EQ(report.parse_offset, static_cast<ptrdiff_t>(config.find("</presets>") + 2));
  const std::wstring warnings = AllWarnings(report);
  EXPECT_NE(warnings.find(L"is not well-formed XML: Start-end tags mismatch at character " +
                          std::to_wstring(report.parse_offset) + L"; the built-in presets are used"),
            std::wstring::npos)
      << ToUtf8(warnings);
}

// Skipped presets are reported even though the file as a whole is used. Three loads follow in
// turn: a file with one good preset, a file with none, and no file.
TEST(ConfigReport, SaysWhatBecameOfTheFileAndOfEachPresetPassedOver) {
  std::vector<t_Preset> presets;
  t_ConfigReport report = ReportFor(
      Document(Preset("name=\"\"", "cmd=\" --a\"") + Preset("name=\"b\"", "pass_count=\"1\"") +
               Preset("name=\"c\"", "cmd=\" --c\"")),
      presets);
  EXPECT_EQ(Names(presets), std::vector<std::wstring>{L"c"});
  EXPECT_EQ(report.file, t_ConfigFile::Used);
  EXPECT_FALSE(report.built_in);
  ASSERT_EQ(report.skipped.size(), 2u);
  // Numbers count from 1 over the presets in the document, skipped ones included, so a user can
  // find the entry by position even when it has no name to show.
  EXPECT_EQ(report.skipped[0].number, 1u);
  EXPECT_EQ(report.skipped[0].reason, t_SkipReason::NoName);
  EXPECT_EQ(report.skipped[1].number, 2u);
  EXPECT_EQ(report.skipped[1].name, L"b");
  EXPECT_EQ(report.skipped[1].reason, t_SkipReason::NoVideoCommand);
  const std::wstring warnings = AllWarnings(report);
  EXPECT_NE(warnings.find(L"preset 1 skipped: it has no name"), std::wstring::npos) << ToUtf8(warnings);
  EXPECT_NE(warnings.find(L"preset 2 (\"b\") skipped: it has no video command"), std::wstring::npos)
      << ToUtf8(warnings);

  presets.clear();
  report = ReportFor(Document(Preset("name=\"\"", "cmd=\" --a\"")), presets);
  EXPECT_EQ(report.file, t_ConfigFile::NoUsablePreset);
  EXPECT_TRUE(report.built_in);
  EXPECT_NE(AllWarnings(report).find(L"holds no usable preset; the built-in presets are used"),
            std::wstring::npos);

  // A missing file is the ordinary case: the built-in presets, no warning.
  t_TempFolder temp;
  const std::string fallback = DefaultConfig();
  presets.clear();
  // `report` still holds the NoUsablePreset result of the load before, so Missing and an empty
  // list of warnings also show that a load replaces what an earlier one left there.
  ASSERT_TRUE(LoadPresetsFrom(presets, temp / L"missing.xml", fallback.data(), fallback.size(), &report));
  EXPECT_EQ(report.file, t_ConfigFile::Missing);
  EXPECT_TRUE(report.built_in);
  EXPECT_TRUE(ConfigWarnings(report).empty());
}

// `suffix` is still escaped for XML, while `refused` is the character after decoding: "_&lt;" is
// refused for '<'.
struct t_SuffixCase {
  const char* name;
  std::string suffix;  // as written in the XML attribute
  wchar_t refused;     // 0: the preset loads
};

class Suffixes : public ::testing::TestWithParam<t_SuffixCase> {};

// A suffix that could put the result outside the source's folder or name
// something no file system takes keeps its preset from loading; the other
// presets load as usual.
TEST_P(Suffixes, ThatLeaveTheFileNameKeepTheirPresetOut) {
  // The preset under test stands between two good ones, so the check covers both that loading goes
  // on after a refusal and that the order is kept.
  const t_SuffixCase& c = GetParam();
  std::vector<t_Preset> presets;
  const t_ConfigReport report =
      ReportFor(Document(Preset("name=\"first\" suffix=\"_1\"", "cmd=\" --a\"") +
                         Preset("name=\"odd\" suffix=\"" + c.suffix + "\"", "cmd=\" --b\"") +
                         Preset("name=\"last\" suffix=\"_3\"", "cmd=\" --c\"")),
                presets);
  EXPECT_EQ(report.file, t_ConfigFile::Used);
  if (c.refused == 0) {
    EXPECT_EQ(Names(presets), (std::vector<std::wstring>{L"first", L"odd", L"last"}));
    EXPECT_TRUE(report.skipped.empty());
    return;
  }
  EXPECT_EQ(Names(presets), (std::vector<std::wstring>{L"first", L"last"}));
  ASSERT_EQ(report.skipped.size(), 1u);
  EXPECT_EQ(report.skipped[0].number, 2u);
  EXPECT_EQ(report.skipped[0].name, L"odd");
  EXPECT_EQ(report.skipped[0].reason, t_SkipReason::UnsafeSuffix);
  // The report names the very character that was refused, which lets the warning tell the user
  // what to remove.
  EXPECT_EQ(report.skipped[0].character, c.refused);
  EXPECT_NE(AllWarnings(report).find(L"preset 2 (\"odd\") skipped: its suffix holds "), std::wstring::npos);
}

// Tab and line feed are written as character references, since typed directly they would reach the
// check as blanks, which are allowed. Dots are allowed too, as DotsAndBlanks shows: ClimbsOut is
// refused for its '/', not for its "..".
INSTANTIATE_TEST_SUITE_P(
    Table, Suffixes,
    ::testing::Values(t_SuffixCase{"ClimbsOut", "_x/../../../../../tmp/ESCAPED", L'/'},
                      t_SuffixCase{"Subfolder", "/sub", L'/'},
                      t_SuffixCase{"Backslash", "_x\\..\\..\\e", L'\\'},
                      t_SuffixCase{"DriveColon", "C:_x", L':'},
                      t_SuffixCase{"StreamColon", "_x:stream", L':'},
                      t_SuffixCase{"Less", "_&lt;", L'<'},
                      t_SuffixCase{"Greater", "_&gt;", L'>'},
                      t_SuffixCase{"Quote", "_&quot;", L'"'},
                      t_SuffixCase{"Bar", "_|", L'|'},
                      t_SuffixCase{"Question", "_?", L'?'},
                      t_SuffixCase{"Star", "_*", L'*'},
                      t_SuffixCase{"Tab", "_&#9;", L'\t'},
                      t_SuffixCase{"LineFeed", "_&#10;x", L'\n'},
                      t_SuffixCase{"Delete", "_\x7F", L'\x7F'},
                      t_SuffixCase{"Plain", "_standart", 0},
                      t_SuffixCase{"Empty", "", 0},
                      t_SuffixCase{"DotsAndBlanks", " .. (copy) .", 0},
                      t_SuffixCase{"NonAscii", "_\xD0\x9F", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A refused suffix counts like a missing name: when it removes the last preset, the file has no
// usable one and the fallback steps in.
TEST(LoadPresets, OnlyUnsafeSuffixesGiveTheBuiltInPresets) {
  std::vector<t_Preset> presets;
  const t_ConfigReport report =
      ReportFor(Document(Preset("name=\"a\" on=\"1\" suffix=\"_x/../../e\"", "cmd=\" --a\"")), presets);
  EXPECT_EQ(Names(presets), kBuiltInNames);
  EXPECT_EQ(report.file, t_ConfigFile::NoUsablePreset);
  EXPECT_TRUE(report.built_in);
}

// When neither source gives a preset the list stays empty and the load returns false. The sources
// are tried as malformed text, as well-formed documents without presets, and as a missing file
// with no fallback at all (null and size 0).
TEST(LoadPresets, NoPresetAnywhereIsReported) {
  std::vector<t_Preset> presets;
  EXPECT_TRUE(LoadFromText("<broken", "<also broken").empty());
  EXPECT_TRUE(LoadFromText(Document(""), Document("")).empty());
  t_TempFolder temp;
  EXPECT_FALSE(LoadPresetsFrom(presets, temp / L"missing", nullptr, 0));
}

// Switching a preset off in memory must not reach the user's file. The comparison is byte for
// byte, so rewriting the same content in another layout would fail as well. No fallback is needed,
// as the file itself is usable.
TEST(LoadPresets, TheFileIsNeverWritten) {
  t_TempFolder temp;
  const std::wstring path = temp / L"Kivra Encoder.config.xml";
  const std::string config = Document(Preset("name=\"a\" on=\"1\"", "cmd=\" --a\""));
  ke_test::WriteFile(path, config);
  std::vector<t_Preset> presets;
  ASSERT_TRUE(LoadPresetsFrom(presets, path, nullptr, 0));
  presets[0].on = false;
  EXPECT_EQ(ke_test::ReadFile(path), config);
}

// The same text is read once as a flag and once as a number. `flag` and `number` count when their
// `_ok` is true; otherwise the expected result is the value the variable had before the read.
struct t_ConversionCase {
  const char* text;
  bool flag_ok;
  bool flag;
  bool number_ok;
  uint32_t number;
};

// A flag accepts 0 or 1 with an optional sign, provided the value is 0 or 1: "2" and "-1" are
// numbers but no flags. Blanks and trailing letters spoil both. "4294967295" is the largest
// number; one more fails and does not wrap to 0.
TEST(Conversions, FlagsAndNumbersFollowTheTable) {
  const t_ConversionCase cases[] = {
      {"1", true, true, true, 1},
      {"+1", true, true, true, 1},
      {"0", true, false, true, 0},
      {"+0", true, false, true, 0},
      {"-0", true, false, true, 0},
      {"-1", false, false, true, 4294967295u},
      {"true", false, false, false, 0},
      {" 1", false, false, false, 0},
      {"1 ", false, false, false, 0},
      {"", false, false, false, 0},
      {"2", false, false, true, 2},
      {"4294967295", false, false, true, 4294967295u},
      {"4294967296", false, false, false, 0},
      {"12abc", false, false, false, 0},
  };
  for (const t_ConversionCase& c : cases) {
    pugi::xml_document doc;
    doc.append_child(L"e").append_attribute(L"v").set_value(mox::sys::FromUtf8(c.text).c_str());
    const pugi::xml_node node = doc.child(L"e");
    bool flag = true;  // a value a failed read must leave alone
    EXPECT_EQ(ReadFlag(node, L"v", flag), c.flag_ok) << '"' << c.text << '"';
    EXPECT_EQ(flag, c.flag_ok ? c.flag : true) << '"' << c.text << '"';
    // 77 occurs nowhere in the table, so finding it afterwards proves that a failed read wrote
    // nothing.
    uint32_t number = 77;
    EXPECT_EQ(ReadNumber(node, L"v", number), c.number_ok) << '"' << c.text << '"';
    EXPECT_EQ(number, c.number_ok ? c.number : 77u) << '"' << c.text << '"';
  }
  // Looking up a missing child gives pugixml's null node, which can be passed on without a check.
  // Flag and number reads then fail, which makes values carry over between presets, while a text
  // read succeeds with an empty string, which makes texts be overwritten.
  pugi::xml_document doc;
  bool flag = true;
  uint32_t number = 5;
  EXPECT_FALSE(ReadFlag(doc.child(L"missing"), L"v", flag));
  EXPECT_FALSE(ReadNumber(doc.child(L"missing"), L"v", number));
  std::wstring text = L"old";
  EXPECT_TRUE(ReadText(doc.child(L"missing"), L"v", text));
  EXPECT_EQ(text, L"");
}

TEST(ConfigPath, LiesBesideTheProgram) {
  const std::wstring path = ConfigPath();
  const std::wstring folder = mox::sys::ProgramFolder();
  // Calling back() on an empty string is undefined, so the test has to stop here if the folder is
  // unknown.
  ASSERT_FALSE(folder.empty());
  // The folder already ends in a separator, which is why the file name can be appended to it
  // directly.
  EXPECT_EQ(folder.back(), mox::sys::kPathSeparator);
  EXPECT_EQ(path, folder + L"Kivra Encoder.config.xml");
}

}  // namespace
