// SPDX-License-Identifier: GPL-2.0-or-later
#include "pipeline/task.h"

#include <gtest/gtest.h>

#include "texts/texts.h"
#include "sys/paths.h"
#include "tests/support/preset_maker.h"

namespace {

// Joins parts with the platform's separator: Path({L"C:", L"clips", L"a.avi"}).
std::wstring Path(std::initializer_list<std::wstring> parts) {
  std::wstring path;
  for (const std::wstring& part : parts) {
    // A separator goes in only once there is text before it, so a path never starts with one. An
    // empty last part leaves a trailing separator: {L"D:", L"clips", L""} gives "D:", "clips" and
    // a closing separator, the form in which a task keeps its folder.
    if (!path.empty()) path += mox::sys::kPathSeparator;
    path += part;
  }
  return path;
}

// Returned by value. A task refers to its preset instead of copying it, so callers store the
// result in a variable that outlives the task.
t_Preset Suffixed(const wchar_t* suffix) { return ke_test::MakePreset(L"p").Suffix(suffix).Video(L"").Off(); }

// One source path and what a task must derive from it. `name` becomes part of the test's name, so
// it has to be unique and made of letters and digits.
struct t_CreationCase {
  const char* name;
  std::wstring source;
  t_SourceKind kind;
  bool path_problem;
  std::wstring folder;
  std::wstring output_name;
};

class TaskCreation : public ::testing::TestWithParam<t_CreationCase> {};

// Every case also checks that the task starts Pending with no progress, result or stage text, even
// when its path is unusable: construction only records the problem, and the task does not fail
// until a stage looks at it.
TEST_P(TaskCreation, FollowsTheRules) {
  const t_Preset preset = Suffixed(L"_preview");
  const t_CreationCase& c = GetParam();
  const t_Task task(preset, c.source);
  EXPECT_EQ(task.source_path, c.source);
  EXPECT_EQ(task.source_kind, c.kind);
  EXPECT_EQ(task.path_problem, c.path_problem);
  EXPECT_EQ(task.folder, c.folder);
  EXPECT_EQ(task.output_name, c.output_name);
  EXPECT_EQ(task.state, t_TaskState::Pending);
  EXPECT_EQ(task.progress, 0);
  EXPECT_TRUE(task.result_path.empty());
  EXPECT_TRUE(StageText(task).empty());
  // Same address, not merely equal content: the task points to the preset it was given.
  EXPECT_EQ(&task.Preset(), &preset);
}

// Needed beside `Path` for the cases where a separator comes first, which `Path` cannot produce.
const std::wstring kSep(1, mox::sys::kPathSeparator);

// The kind and the path problem are judged separately: a.mp4 is not supported but has a good path,
// while a bare a.avi is supported but has no folder. Whenever there is a path problem, folder and
// output name stay empty. The name is cut at the last dot, so take.2.avi becomes "take.2_preview",
// and the extension must have exactly three letters: both .av and .avix count as path problems.
INSTANTIATE_TEST_SUITE_P(
    Sources, TaskCreation,
    ::testing::Values(
        t_CreationCase{"Avi", Path({L"D:", L"clips", L"a.avi"}), t_SourceKind::AviFile, false, Path({L"D:", L"clips", L""}),
                       L"a_preview"},
        t_CreationCase{"AviInCapitals", Path({L"D:", L"clips", L"B.AVI"}), t_SourceKind::AviFile, false,
                       Path({L"D:", L"clips", L""}), L"B_preview"},
        t_CreationCase{"Script", Path({L"D:", L"b.AvS"}), t_SourceKind::AviSynthScript, false, Path({L"D:", L""}),
                       L"b_preview"},
        t_CreationCase{"OtherExtension", Path({L"D:", L"clips", L"a.mp4"}), t_SourceKind::NotSupported, false,
                       Path({L"D:", L"clips", L""}), L"a_preview"},
        t_CreationCase{"DotsInName", Path({L"D:", L"my.clips", L"take.2.avi"}), t_SourceKind::AviFile, false,
                       Path({L"D:", L"my.clips", L""}), L"take.2_preview"},
        t_CreationCase{"NoDot", Path({L"D:", L"clips", L"avi"}), t_SourceKind::NotSupported, true, L"", L""},
        t_CreationCase{"TwoLetterExtension", Path({L"D:", L"a.av"}), t_SourceKind::NotSupported, true, L"", L""},
        t_CreationCase{"FourLetterExtension", Path({L"D:", L"a.avix"}), t_SourceKind::NotSupported, true, L"", L""},
        t_CreationCase{"BareFileName", L"a.avi", t_SourceKind::AviFile, true, L"", L""},
#ifdef _WIN32
        // Windows: a separator first or second names no folder of a drive.
        t_CreationCase{"SeparatorFirst", kSep + L"a.avi", t_SourceKind::AviFile, true, L"", L""},
        t_CreationCase{"SeparatorSecond", L"D" + kSep + L"a.avi", t_SourceKind::AviFile, true, L"", L""},
#else
        // POSIX: "/a.avi" lies in the root folder.
        t_CreationCase{"SeparatorFirst", kSep + L"a.avi", t_SourceKind::AviFile, false, kSep, L"a_preview"},
        t_CreationCase{"SeparatorSecond", L"D" + kSep + L"a.avi", t_SourceKind::AviFile, false, L"D" + kSep, L"a_preview"},
#endif
        t_CreationCase{"SeparatorThird", L"D:" + kSep + L"a.avi", t_SourceKind::AviFile, false, L"D:" + kSep, L"a_preview"}),
    [](const auto& info) { return std::string(info.param.name); });

// Retrying must give a fresh task for the same source and preset.
TEST(TaskRetry, CopiesTheSourceButNotTheRun) {
  const t_Preset preset = Suffixed(L"_x");
  t_Task task(preset, Path({L"D:", L"c", L"a.avi"}));
  // Every field that a run fills is given a value other than its default, so anything `RetryCopy`
  // carried over by mistake would be noticed below.
  task.state = t_TaskState::Done;
  task.progress = 100;
  task.result_path = Path({L"D:", L"c", L"a_x.mp4"});
  task.stage = t_TaskStage::EncodingVideo;
  task.pass = 2;
  task.pass_count = 2;
  task.tool_status = L"[99.0%] 99/100 frames";
  task.started = 10;
  task.finished = 20;
  const t_Task copy = task.RetryCopy();
  // The copy shares the original's preset, so that preset must outlive both tasks.
  EXPECT_EQ(&copy.Preset(), &preset);
  EXPECT_EQ(copy.source_path, task.source_path);
  EXPECT_EQ(copy.folder, task.folder);
  EXPECT_EQ(copy.output_name, task.output_name);
  EXPECT_EQ(copy.source_kind, t_SourceKind::AviFile);
  EXPECT_FALSE(copy.path_problem);
  EXPECT_EQ(copy.state, t_TaskState::Pending);
  EXPECT_EQ(copy.progress, 0);
  EXPECT_TRUE(copy.result_path.empty());
  EXPECT_EQ(copy.stage, t_TaskStage::None);
  EXPECT_EQ(copy.pass, 0);
  EXPECT_TRUE(copy.tool_status.empty());
}

// The code is a plain number rather than an enumerator so that values without a known error, such
// as 16 and 255, can be tested too.
struct t_ErrorCase {
  uint8_t code;
  uint32_t detail;
  const wchar_t* text;
};

// A detail of 0 is left out; any other is added in parentheses as an unsigned decimal. 0x80070005
// therefore reads 2147942405 and 0xFFFFFFFF reads 4294967295, not -1. Unknown codes follow the
// same rule: 16 with detail 7 gives "unknown error ( 7 )". There is no language check here because
// these texts are the same in every language.
TEST(ErrorText, FixedEnglishTextsWithDetail) {
  const t_ErrorCase cases[] = {
      {1, 0, L"failed to unpack tools"},
      {2, 0, L"problem with source file path"},
      {3, 0, L"unsupported file type"},
      {4, 5, L"failed to create hard link ( 5 )"},
      {5, 0x80070005u, L"failed to delete temp folder ( 2147942405 )"},
      {6, 3, L"failed to create temp folder ( 3 )"},
      {7, 2, L"failed to start makeAVIS ( 2 )"},
      {8, 1, L"makeAVIS returned an error ( 1 )"},
      {9, 2, L"failed to start x264 ( 2 )"},
      {10, 0xFFFFFFFFu, L"x264 returned an error ( 4294967295 )"},
      {11, 0, L"result file is incomplete"},
      {0, 0, L"unknown error"},
      {12, 28, L"failed to copy result ( 28 )"},
      {13, 24, L"failed to make the sound ( 24 )"},
      {14, 13, L"cannot read source ( 13 )"},
      {15, 0, L"a folder has the result's name"},
      {16, 7, L"unknown error ( 7 )"},
      {255, 0, L"unknown error"},
  };
  // By the numbers a journal keeps.
  for (const t_ErrorCase& c : cases)
    EXPECT_EQ(ErrorText(static_cast<t_TaskError>(c.code), c.detail), c.text) << int(c.code);
}

// A failed task's text: what the step found is named only without a detail;
// a task that has not failed has none.
TEST(ErrorText, OfATaskAddsWhatWasFoundWithoutADetail) {
  const t_Preset preset = Suffixed(L"_x");
  t_Task task(preset, Path({L"D:", L"c", L"a.avi"}));
  task.error_code = t_TaskError::UnsupportedFileType;
  task.error_found = L"FFVH";
  // The error fields are already set, but the state decides: without `Error` there is no text.
  EXPECT_EQ(ErrorText(task), L"");  // still pending
  task.state = t_TaskState::Error;
  EXPECT_EQ(ErrorText(task), L"unsupported file type ( FFVH )");
  // Both a detail and a found text are now present, and the detail wins; "FFVH" is no longer
  // shown.
  task.error_detail = 5;
  EXPECT_EQ(ErrorText(task), L"unsupported file type ( 5 )");
}

// The stage's words, with the pass once the encoder has reported in it.
TEST(StageText, StageAndPass) {
  // Stage texts follow the user's language, so the literals below match only on an English system.
  if (UserLanguage() != t_Language::English) GTEST_SKIP() << "English texts expected";
  const t_Preset preset = Suffixed(L"_x");
  t_Task task(preset, Path({L"D:", L"c", L"a.avi"}));
  // A new task is in no stage yet, which gives an empty text.
  EXPECT_EQ(StageText(task), L"");
  const std::pair<t_TaskStage, const wchar_t*> cases[] = {
      {t_TaskStage::Preparing, L"Preparing"},
      {t_TaskStage::WaitingForOtherEncoder, L"waiting for another encoder in this folder"},
      {t_TaskStage::CreatingScriptWrapper, L"Creating script wrapper"},
      {t_TaskStage::EncodingVideo, L"Encoding video"},
      {t_TaskStage::EncodingAudio, L"Encoding audio"},
      {t_TaskStage::Muxing, L"Muxing video and audio"},
      {t_TaskStage::AlreadyDone, L"already done"},
      {t_TaskStage::WaitingForEncoder, L"waiting for a free encoder"},
  };
  // `pass` is still 0 throughout this loop, so even the video stage reads just "Encoding video".
  for (const auto& [stage, text] : cases) {
    task.stage = stage;
    EXPECT_EQ(StageText(task), text);
  }
  task.stage = t_TaskStage::EncodingVideo;
  // A pass number above 0 adds the suffix: pass 2 of 3 becomes ", pass 2/3".
  task.pass = 2;
  task.pass_count = 3;
  EXPECT_EQ(StageText(task), L"Encoding video, pass 2/3");
}

TEST(StateText, StatesReadFromTheStringTable) {
  if (UserLanguage() != t_Language::English) GTEST_SKIP() << "English texts expected";
  // The `STREQ` form compares the characters; `EXPECT_EQ` on two wide C strings would compare
  // their addresses.
  EXPECT_STREQ(StateText(t_TaskState::Pending), L"pending");
  EXPECT_STREQ(StateText(t_TaskState::Paused), L"paused");
  EXPECT_STREQ(StateText(t_TaskState::Processing), L"processing");
  EXPECT_STREQ(StateText(t_TaskState::Done), L"done");
  EXPECT_STREQ(StateText(t_TaskState::Error), L"error");
}

}  // namespace
