// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "queue/commands.h"
#include "sys/paths.h"
#include "tests/queue/queue_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using ke_test::ActiveLetter;
using ke_test::Letters;
using ke_test::MakeQueue;
using ke_test::SerialAt;
using ke_test::SetRunning;
using ke_test::SetTask;

struct t_RemoveCase {
  const char* queue;
  t_RemoveCommand command;
  int64_t row;
  t_Question question;
  const char* left;   // the letters that remain
  char active;        // the active task afterwards, '-' for none
  bool armed;         // queue_started afterwards
};

constexpr auto Remove = t_RemoveCommand::Remove;
constexpr auto Finished = t_RemoveCommand::RemoveFinished;
constexpr auto Subsequent = t_RemoveCommand::RemoveSubsequent;
constexpr auto All = t_RemoveCommand::RemoveAll;
constexpr auto NoQuestion = t_Question::None;
constexpr auto AskActive = t_Question::RemoveActive;
constexpr auto AskClear = t_Question::ClearQueue;

TEST(Removal, RangesAroundTheActiveTask) {
  const t_RemoveCase cases[] = {
      // One row: before, at and after the active task; out of range.
      {"DDRPP", Remove, 0, NoQuestion, "bcde", 'c', true},
      {"DDRPP", Remove, 2, AskActive, "abde", '-', false},
      {"DDZPP", Remove, 2, AskActive, "abde", '-', false},
      {"DDRPP", Remove, 4, NoQuestion, "abcd", 'c', true},
      {"PPP", Remove, 1, NoQuestion, "ac", '-', true},
      {"DDRPP", Remove, 5, NoQuestion, "abcde", 'c', true},
      {"DDRPP", Remove, -1, NoQuestion, "abcde", 'c', true},
      // Finished: none, some, all; only the leading run counts.
      {"RPP", Finished, -1, NoQuestion, "abc", 'a', true},
      {"DERPP", Finished, -1, NoQuestion, "cde", 'c', true},
      {"DEPD", Finished, 3, NoQuestion, "cd", '-', true},
      {"DED", Finished, -1, AskClear, "", '-', false},
      // This and subsequent: the first row clears; the active task before,
      // inside and after the range.
      {"DRP", Subsequent, 0, AskClear, "", '-', false},
      {"DRPP", Subsequent, 1, AskActive, "a", '-', false},
      {"DDZP", Subsequent, 1, AskActive, "a", '-', false},
      {"DRPP", Subsequent, 2, NoQuestion, "ab", 'b', true},
      {"DRPP", Subsequent, 4, NoQuestion, "abcd", 'b', true},
      // All.
      {"DRP", All, -1, AskClear, "", '-', false},
      {"PP", All, 1, AskClear, "", '-', false},
      {"", All, -1, NoQuestion, "", '-', true},
  };
  for (const t_RemoveCase& c : cases) {
    SCOPED_TRACE(std::string(c.queue) + " row " + std::to_string(c.row) + " command " +
                 std::to_string(static_cast<int>(c.command)));
    auto engine = MakeQueue(c.queue);
    const t_Removal removal = PlanRemoval(*engine, c.command, SerialAt(*engine, c.row));
    EXPECT_EQ(removal.question, c.question);
    EXPECT_EQ(CarryOut(*engine, removal), std::string(c.left).size() != std::string(c.queue).size());
    EXPECT_EQ(Letters(*engine), c.left);
    EXPECT_EQ(ActiveLetter(*engine), c.active);
    EXPECT_EQ(engine->QueueStarted(), c.armed);
  }
}

// The queue keeps running while a question is open: an answer acts only on
// what it was asked about, and never reaches past the end of the queue.
TEST(Removal, AnAnswerActsOnlyOnWhatItWasAskedAbout) {
  {  // The active task ends and the next one starts: 139 no longer applies.
    auto engine = MakeQueue("DRPP");
    const t_Removal removal = PlanRemoval(*engine, Remove, SerialAt(*engine, 1));
    ASSERT_EQ(removal.question, AskActive);
    SetTask(*engine, 1, t_TaskState::Done, 100);
    SetTask(*engine, 2, t_TaskState::Processing, 0);
    SetRunning(*engine, 2);
    EXPECT_FALSE(StillStands(*engine, removal));
    EXPECT_FALSE(CarryOut(*engine, removal));
    EXPECT_EQ(Letters(*engine), "abcd");
    EXPECT_EQ(ActiveLetter(*engine), 'c');
  }
  {  // The active task ends and the queue runs dry.
    auto engine = MakeQueue("DR");
    const t_Removal removal = PlanRemoval(*engine, Subsequent, SerialAt(*engine, 1));
    SetTask(*engine, 1, t_TaskState::Done, 100);
    SetRunning(*engine, -1);
    EXPECT_FALSE(CarryOut(*engine, removal));
    EXPECT_EQ(Letters(*engine), "ab");
  }
  {  // Rows before the range went meanwhile: the range now lies past the end.
    auto engine = MakeQueue("DDDRPP");
    const t_Removal removal = PlanRemoval(*engine, Subsequent, SerialAt(*engine, 3));
    ASSERT_EQ(removal.question, AskActive);
    ASSERT_TRUE(CarryOut(*engine, PlanRemoval(*engine, Finished, SerialAt(*engine, -1))));
    EXPECT_FALSE(CarryOut(*engine, removal));
    EXPECT_EQ(Letters(*engine), "def");
    EXPECT_EQ(ActiveLetter(*engine), 'd');
  }
  {  // Tasks added behind the range meanwhile stay.
    auto engine = MakeQueue("DRP");
    const t_Removal removal = PlanRemoval(*engine, Subsequent, SerialAt(*engine, 1));
    engine->EnqueueSource(L"x.avi");
    EXPECT_TRUE(CarryOut(*engine, removal));
    EXPECT_EQ(Letters(*engine), "ax");
  }
  {  // Clearing: states that moved on do not matter, a changed queue does.
    auto engine = MakeQueue("DRP");
    const t_Removal removal = PlanRemoval(*engine, All, SerialAt(*engine, -1));
    SetTask(*engine, 1, t_TaskState::Processing, 90);
    EXPECT_TRUE(StillStands(*engine, removal));
    engine->EnqueueSource(L"x.avi");
    EXPECT_FALSE(CarryOut(*engine, removal));
    EXPECT_EQ(Letters(*engine), "abcx");
    ASSERT_TRUE(CarryOut(*engine, PlanRemoval(*engine, Remove, SerialAt(*engine, 3))));
    ASSERT_TRUE(CarryOut(*engine, PlanRemoval(*engine, Remove, SerialAt(*engine, 0))));
    EXPECT_FALSE(CarryOut(*engine, removal));
    EXPECT_EQ(Letters(*engine), "bc");
  }
}

TEST(Retry, AppendsAPendingCopyAndKeepsTheActiveTask) {
  auto engine = MakeQueue("ERP");
  ke_test::TaskToSet(*engine, 0).error_code = t_TaskError::X264Failed;
  ke_test::TaskToSet(*engine, 0).started = 100;
  ke_test::TaskToSet(*engine, 0).finished = 200;
  t_EngineTestAccess::Tasks(*engine).shrink_to_fit();  // the append must move the vector
  const t_Task* before = &engine->Tasks()[1];
  ASSERT_TRUE(engine->Retry(SerialAt(*engine, 0)));
  ASSERT_NE(&engine->Tasks()[1], before);
  EXPECT_EQ(Letters(*engine), "abca");
  EXPECT_EQ(ActiveLetter(*engine), 'b');
  const t_Task& failed = engine->Tasks()[0];
  const t_Task& copy = engine->Tasks()[3];
  EXPECT_EQ(failed.state, t_TaskState::Error);
  EXPECT_EQ(copy.state, t_TaskState::Pending);
  EXPECT_EQ(copy.progress, 0);
  EXPECT_TRUE(ErrorText(copy).empty());
  EXPECT_EQ(copy.error_code, t_TaskError::None);
  EXPECT_EQ(copy.started, 0);
  EXPECT_EQ(copy.output_name, failed.output_name);
  EXPECT_NE(copy.serial, failed.serial);

  EXPECT_FALSE(engine->Retry(SerialAt(*engine, 4)));
  EXPECT_FALSE(engine->Retry(SerialAt(*engine, -1)));
  EXPECT_EQ(engine->Tasks().size(), 4u);
}

TEST(Reorder, OnlyPendingOntoPending) {
  auto engine = MakeQueue("DERPPPP");
  struct t_Case {
    int32_t from, hit, target;
  } cases[] = {
      {5, 3, 3}, {3, 6, 6},                // pending onto pending, both ways
      {5, 5, -1},                          // onto itself
      {5, 0, -1}, {5, 1, -1}, {5, 2, -1},  // onto done, failed, active
      {0, 4, -1}, {2, 4, -1},              // a done or active task does not move
      {5, -1, -1}, {5, 7, -1}, {-1, 4, -1}, {9, 4, -1},
  };
  for (const t_Case& c : cases) {
    EXPECT_EQ(ReorderTarget(*engine, SerialAt(*engine, c.from), SerialAt(*engine, c.hit)), SerialAt(*engine, c.target))
        << c.from << " over " << c.hit;
  }
  EXPECT_FALSE(engine->MovePending(SerialAt(*engine, 5), SerialAt(*engine, 2)));
  EXPECT_FALSE(engine->MovePending(SerialAt(*engine, 2), SerialAt(*engine, 5)));
  EXPECT_EQ(Letters(*engine), "abcdefg");
}

TEST(Reorder, TheTaskLandsAtTheTargetsPlace) {
  struct t_Case {
    int32_t from, to;
    bool mark_after;
    const char* order;
  } cases[] = {
      {5, 2, false, "abfcdeg"},  // up: lands before the target
      {2, 5, true, "abdefcg"},   // down: lands after the target
      {6, 1, false, "agbcdef"},
      {1, 6, true, "acdefgb"},
  };
  for (const t_Case& c : cases) {
    auto engine = MakeQueue("DPPPPPP");
    EXPECT_EQ(MarkAfterTarget(*engine, SerialAt(*engine, c.from), SerialAt(*engine, c.to)), c.mark_after);
    ASSERT_TRUE(engine->MovePending(SerialAt(*engine, c.from), SerialAt(*engine, c.to)));
    EXPECT_EQ(Letters(*engine), c.order) << c.from << " to " << c.to;
  }
  // The active task keeps its place and the pipeline still points at it.
  auto engine = MakeQueue("DRPPP");
  ASSERT_TRUE(engine->MovePending(SerialAt(*engine, 4), SerialAt(*engine, 2)));
  EXPECT_EQ(Letters(*engine), "abecd");
  EXPECT_EQ(ActiveLetter(*engine), 'b');
}

TEST(TaskMenu, ChosenByTheRowsState) {
  auto engine = MakeQueue("DERZP");
  const std::pair<int64_t, t_TaskMenu> cases[] = {
      {0, t_TaskMenu::Done},      {1, t_TaskMenu::Failed},    {2, t_TaskMenu::Queued},
      {3, t_TaskMenu::Queued},    {4, t_TaskMenu::Queued},    {-1, t_TaskMenu::EmptyArea},
      {5, t_TaskMenu::EmptyArea},
  };
  for (const auto& [row, menu] : cases) EXPECT_EQ(TaskMenuFor(*engine, SerialAt(*engine, row)), menu) << row;
  engine->Clear();
  EXPECT_EQ(TaskMenuFor(*engine, SerialAt(*engine, -1)), t_TaskMenu::None);
  EXPECT_EQ(TaskMenuFor(*engine, SerialAt(*engine, 0)), t_TaskMenu::None);
}

TEST(RowActions, KeysAndFiles) {
  EXPECT_EQ(DoubleClickAction(false, false), t_RowAction::PlayResult);
  EXPECT_EQ(DoubleClickAction(false, true), t_RowAction::PlaySource);
  EXPECT_EQ(DoubleClickAction(true, false), t_RowAction::OpenContainingFolder);
  EXPECT_EQ(DoubleClickAction(true, true), t_RowAction::OpenContainingFolder);

  ke_test::t_TempFolder temp;
  const std::wstring result = temp / L"clip_p.mp4";
  ke_test::WriteFile(result, "result");
  auto engine = MakeQueue("DEP");
  for (size_t i = 0; i < engine->Tasks().size(); ++i) ke_test::TaskToSet(*engine, i).result_path = result;
  EXPECT_EQ(ResultToPlay(engine->Tasks()[0]), result);
  EXPECT_FALSE(ResultToPlay(engine->Tasks()[1]).has_value());
  EXPECT_FALSE(ResultToPlay(engine->Tasks()[2]).has_value());
  EXPECT_EQ(FileToSelect(engine->Tasks()[0]), result);
  EXPECT_EQ(FileToSelect(engine->Tasks()[1]), L"b.avi");
  EXPECT_EQ(FileToSelect(engine->Tasks()[2]), L"c.avi");
  ASSERT_EQ(mox::sys::DeleteFilePath(result).Code(), 0u);
  EXPECT_EQ(FileToSelect(engine->Tasks()[0]), L"a.avi");  // the result was deleted
  EXPECT_EQ(SelectParameters(L"C:\\clips\\a b.avi"), L"/select,\"C:\\clips\\a b.avi\"");
}

}  // namespace
