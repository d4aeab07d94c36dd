// SPDX-License-Identifier: GPL-2.0-or-later
// Numbers of the configuration that do not convert, pass counts that can
// make no result, and files too large to be a configuration.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "presets/config.h"
#include "sys/text.h"
#include "tests/presets/config_support.h"
#include "tests/support/temp_folder.h"

namespace {

using mox::sys::FromUtf8;
using mox::sys::ToUtf8;
using namespace ke_presets_test;

// Feeds small configuration documents to the reader and checks both the presets that load and the
// report, with the warnings worded from it. A value that does not convert is replaced by the one
// carried over from the presets before and is listed in `unread`. A pass count that is a number
// outside 1 to 3 puts its whole preset in `skipped` instead. A file over the size limit is not
// read at all, and the built-in presets take its place.
struct t_PassCountCase {
  const char* name;
  std::string text;
  int outcome;  // 0: used; 1: carried over with a warning; 2: its preset passed over
  // Not checked when outcome is 2, because the second preset then never loads; those rows hold 0.
  uint8_t count;  // the count the second preset has when it loads
};

class PassCounts : public ::testing::TestWithParam<t_PassCountCase> {};

TEST_P(PassCounts, OutsideOneToThreeKeepTheirPresetOut) {
  const t_PassCountCase& c = GetParam();
  std::vector<t_Preset> presets;
  // The first preset sets 2, so a carried count can be told from a refused one. The last names no
  // count, so it shows which value the reader carries on after the odd preset.
  const t_ConfigReport report =
      ReportFor(Document(Preset("name=\"first\"", "cmd=\" --crf 20\" pass_count=\"2\"") +
                         Preset("name=\"odd\"", "cmd=\" --crf 21\" pass_count=\"" + c.text + "\"") +
                         Preset("name=\"last\"", "cmd=\" --crf 22\"")),
                presets);
  const std::wstring warnings = AllWarnings(report);
  if (c.outcome == 2) {
    ASSERT_EQ(Names(presets), (std::vector<std::wstring>{L"first", L"last"}));
    ASSERT_EQ(report.skipped.size(), 1u);
    EXPECT_EQ(report.skipped[0].reason, t_SkipReason::PassCount);
    EXPECT_EQ(report.skipped[0].text, FromUtf8(c.text));
    EXPECT_NE(warnings.find(L"preset 2 (\"odd\") skipped: its pass_count \"" + FromUtf8(c.text) +
                            L"\" is not 1, 2 or 3"),
              std::wstring::npos)
        << ToUtf8(warnings);
    // A number out of range is reported once, as a skipped preset, and not a second time as an
    // unread value.
    EXPECT_TRUE(report.unread.empty());
    // With the odd preset gone, index 1 is "last".
    EXPECT_EQ(presets[1].pass_count, 2);  // the refused count never enters the record
    return;
  }
  ASSERT_EQ(Names(presets), (std::vector<std::wstring>{L"first", L"odd", L"last"}));
  EXPECT_EQ(presets[1].pass_count, c.count);
  // For "3" the last preset gets 3, while for "abc" it gets the 2 that the odd preset had itself
  // taken from the first.
  EXPECT_EQ(presets[2].pass_count, c.count);  // missing: carried on
  if (c.outcome == 0) {
    EXPECT_TRUE(ConfigWarnings(report).empty()) << ToUtf8(warnings);
    return;
  }
  ASSERT_EQ(report.unread.size(), 1u);
  EXPECT_EQ(report.unread[0].attribute, L"pass_count");
  EXPECT_NE(warnings.find(L"preset 2 (\"odd\"): its pass_count \"" + FromUtf8(c.text) +
                          L"\" is not 1, 2 or 3; the value carried over from the presets before, 2, is used instead"),
            std::wstring::npos)
      << ToUtf8(warnings);
}

// The dividing line is whether the text is a whole number: "-1" and "99999999999" are, and cost
// the preset its place, while "1e0" and "2.5" are not, and only fall back to 2. 256 and 300 would
// become 0 and 44 if cut to the eight bits of `count`, so they show that the range is checked on
// the full value.
INSTANTIATE_TEST_SUITE_P(Table, PassCounts,
                         ::testing::Values(t_PassCountCase{"Zero", "0", 2, 0}, t_PassCountCase{"Four", "4", 2, 0},
                                           t_PassCountCase{"Byte", "256", 2, 0},
                                           t_PassCountCase{"CutTo44", "300", 2, 0},
                                           t_PassCountCase{"Negative", "-1", 2, 0},
                                           t_PassCountCase{"Beyond32Bits", "99999999999", 2, 0},
                                           t_PassCountCase{"One", "1", 0, 1}, t_PassCountCase{"Three", "3", 0, 3},
                                           t_PassCountCase{"Plus", "+3", 0, 3},
                                           t_PassCountCase{"Word", "abc", 1, 2},
                                           t_PassCountCase{"Exponent", "1e0", 1, 2},
                                           t_PassCountCase{"Fraction", "2.5", 1, 2},
                                           t_PassCountCase{"Empty", "", 1, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// The second preset has five values that do not convert and the third has none of those
// attributes, so both must end up with what the first one set.
TEST(UnreadValues, AreCarriedOverAndNamedWithTheValueUsed) {
  std::vector<t_Preset> presets;
  const t_ConfigReport report = ReportFor(
      Document(Preset("name=\"a\" on=\"1\"", "cmd=\" --a\" base_bitrate=\"1500\" max_width=\"640\"") +
               Preset("name=\"b\" on=\"true\"",
                      "cmd=\" --b\" base_bitrate=\"1e12\" max_width=\"abc\" max_height=\"\" use_10bit=\"yes\"") +
               // Missing attributes carry over without a word.
               Preset("name=\"c\"", "cmd=\" --c\"")),
      presets);
  ASSERT_EQ(Names(presets), (std::vector<std::wstring>{L"a", L"b", L"c"}));
  for (const t_Preset& preset : {presets[1], presets[2]}) {
    EXPECT_EQ(preset.base_bitrate, 1500u);
    EXPECT_EQ(preset.max_width, 640u);
    // The first preset sets neither max_height nor use_10bit, so what is carried here is the value
    // in force before any preset named them: 0 and off.
    EXPECT_EQ(preset.max_height, 0u);
    EXPECT_TRUE(preset.on);
    EXPECT_FALSE(preset.use_10bit);
  }
  // All five come from preset 2; a missing attribute adds no entry.
  ASSERT_EQ(report.unread.size(), 5u);
  for (const t_UnreadValue& unread : report.unread) {
    EXPECT_EQ(unread.number, 2u);
    EXPECT_EQ(unread.name, L"b");
  }
  const std::wstring lead = L"Kivra Encoder.config.xml\": preset 2 (\"b\"): its ";
  const std::wstring carried = L"; the value carried over from the presets before, ";
  const std::vector<std::wstring> warnings = ConfigWarnings(report);
  // Compared by position, so the order matters: base_bitrate is written first in the preset's
  // second group of attributes but is reported after the two sizes.
  const std::vector<std::wstring> endings = {
      L"on \"true\" is not 0 or 1" + carried + L"1, is used instead",
      L"max_width \"abc\" is not a whole number from 0 to 4294967295" + carried + L"640, is used instead",
      L"max_height \"\" is not a whole number from 0 to 4294967295" + carried + L"0, is used instead",
      L"base_bitrate \"1e12\" is not a whole number from 0 to 4294967295" + carried + L"1500, is used instead",
      L"use_10bit \"yes\" is not 0 or 1" + carried + L"0, is used instead"};
  ASSERT_EQ(warnings.size(), endings.size());
  for (size_t i = 0; i < endings.size(); ++i) {
    const std::wstring& warning = warnings[i];
    EXPECT_NE(warning.find(lead + endings[i]), std::wstring::npos) << ToUtf8(warning);
    // The warning must end right where the expected text does, so nothing may follow "is used
    // instead".
    EXPECT_EQ(warning.size(), warning.find(lead) + lead.size() + endings[i].size()) << ToUtf8(warning);
  }
}

// Unread values and skipped presets are kept in separate lists of the report, yet their warnings
// must come out merged by preset number. Within one preset the unread value comes before the skip,
// as for presets 1 and 2, which have both.
TEST(UnreadValues, ComeInTheFilesOrderWithThePresetsPassedOver) {
  std::vector<t_Preset> presets;
  const t_ConfigReport report =
      ReportFor(Document(Preset("name=\"\"", "cmd=\" --a\" max_bitrate=\"x\"") +
                         Preset("name=\"b\"", "cmd=\" --b\" max_bitrate=\"y\" pass_count=\"0\"") +
                         Preset("name=\"c\"", "cmd=\" --c\" max_bitrate=\"z\"")),
                presets);
  const std::vector<std::wstring> warnings = ConfigWarnings(report);
  const std::vector<std::wstring> expected = {L"preset 1: its max_bitrate \"x\"", L"preset 1 skipped: it has no name",
                                              L"preset 2 (\"b\"): its max_bitrate \"y\"",
                                              L"preset 2 (\"b\") skipped: its pass_count \"0\"",
                                              L"preset 3 (\"c\"): its max_bitrate \"z\""};
  ASSERT_EQ(warnings.size(), expected.size()) << ToUtf8(AllWarnings(report));
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_NE(warnings[i].find(expected[i]), std::wstring::npos) << ToUtf8(warnings[i]);
}

// A configuration of exactly `size` bytes: one preset and a comment.
std::string ConfigOfSize(size_t size) {
  const std::string head = "<kivra_encoder><presets>" + Preset("name=\"big\"", "cmd=\" --crf 20\"") + "<!--";
  const std::string tail = "--></presets></kivra_encoder>";
  // The filler takes up what head and tail leave, so `size` must be at least their sum; the
  // subtraction is unsigned and would wrap around below that.
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

TEST(ConfigSize, AFileUpToTheLimitIsReadAndOneByteMoreIsNot) {
  std::vector<t_Preset> presets;
  t_ConfigReport report = ReportFor(ConfigOfSize(kMaxConfigSize), presets);
  EXPECT_EQ(report.file, t_ConfigFile::Used);
  EXPECT_EQ(Names(presets), std::vector<std::wstring>{L"big"});

  // Emptied so that the names checked below can come only from the second read.
  presets.clear();
  report = ReportFor(ConfigOfSize(kMaxConfigSize + 1), presets);
  EXPECT_EQ(report.file, t_ConfigFile::TooLarge);
  EXPECT_EQ(report.file_size, kMaxConfigSize + 1);
  EXPECT_TRUE(report.built_in);
  EXPECT_EQ(Names(presets), kBuiltInNames);
  const std::wstring warnings = AllWarnings(report);
  // The limit in the text is 4 * 1024 * 1024 = 4194304 bytes, and the file is one byte longer.
  EXPECT_NE(warnings.find(L"Kivra Encoder.config.xml\" holds 4194305 bytes, more than the 4194304 a configuration "
                          L"may hold, and was not read; the built-in presets are used\n"),
            std::wstring::npos)
      << ToUtf8(warnings);
}

TEST(ConfigSize, AGigabyteFileIsRefusedByItsSize) {
  ke_test::t_TempFolder temp;
  const std::wstring path = temp / L"Kivra Encoder.config.xml";
  {
    // Written at its end alone: a sparse file, quick to make.
    std::ofstream out(std::filesystem::path(path), std::ios::binary);
    // Seeking to 2^30 - 1 and writing one byte there makes the file exactly 2^30 = 1073741824
    // bytes long.
    out.seekp((std::streamoff{1} << 30) - 1);
    out.put('>');
    // Checked while the stream is still open; the end of this block closes it, so the byte is on
    // file before the reader looks at the size.
    ASSERT_TRUE(out.good());
  }
  std::vector<t_Preset> presets;
  const t_ConfigReport report = ReportForFile(path, presets);
  EXPECT_EQ(report.file, t_ConfigFile::TooLarge);
  EXPECT_EQ(report.file_size, uint64_t{1} << 30);
  EXPECT_EQ(Names(presets), kBuiltInNames);
  EXPECT_NE(AllWarnings(report).find(L"holds 1073741824 bytes, more than the 4194304"), std::wstring::npos);
}

}  // namespace
