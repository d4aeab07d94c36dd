// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <regex>

#include "queue/task_texts.h"
#include "sys/clock.h"
#include "tests/queue/queue_fixture.h"
#include "texts/texts.h"

namespace {

// The language comes from the running system, so a run checks either the English tests or the
// Russian one and skips the rest.
bool English() { return UserLanguage() == t_Language::English; }

// Splits at each line feed and keeps empty pieces: "a\nb" gives "a" and "b", "a\n" gives "a" and
// "". A text without a line feed comes back whole, so the result holds at least one line.
std::vector<std::wstring> Lines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  for (size_t end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));
  return lines;
}

TEST(TaskTexts, StatusShowsTheProgressWhileStartedOrFailed) {
  if (!English()) GTEST_SKIP() << "English texts";
  auto engine = ke_test::MakeQueue("PZRDE");
  // Every task gets a percentage, the pending and the done one too, so their expected texts
  // without one prove that the state decides.
  for (size_t i = 0; i < 5; ++i) ke_test::TaskToSet(*engine, i).progress = 37;
  ke_test::TaskToSet(*engine, 4).progress = 12;
  const wchar_t* expected[] = {L"pending", L"paused ( 37% )", L"processing ( 37% )", L"done", L"error ( 12% )"};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(StatusText(engine->Tasks()[i]), expected[i]) << i;
  // Both ends of the range are shown as they are: 0 does not hide the percentage, and 100 does not
  // turn the text into "done".
  ke_test::TaskToSet(*engine, 2).progress = 0;
  EXPECT_EQ(StatusText(engine->Tasks()[2]), L"processing ( 0% )");
  ke_test::TaskToSet(*engine, 2).progress = 100;
  EXPECT_EQ(StatusText(engine->Tasks()[2]), L"processing ( 100% )");
}

TEST(TaskTexts, TipLinesByState) {
  if (!English()) GTEST_SKIP() << "English texts";
  auto engine = ke_test::MakeQueue("PRDE");
  const int64_t started = 1700000000, finished = 1700003600;
  // All four tasks carry the same times, stage and tool status. A line missing from a tip is
  // therefore left out because of the state: the processing task has a finish time, yet its tip
  // shows none.
  for (size_t i = 0; i < 4; ++i) {
    t_Task& task = ke_test::TaskToSet(*engine, i);
    task.started = started;
    task.finished = finished;
    task.stage = t_TaskStage::EncodingVideo;
    task.pass = 1;
    task.pass_count = 2;
    task.tool_status = L"[37.5%] 120/320 frames";
  }
  ke_test::TaskToSet(*engine, 2).result_path = L"c_p.mp4";
  ke_test::TaskToSet(*engine, 3).error_code = t_TaskError::X264Failed;
  ke_test::TaskToSet(*engine, 3).error_detail = 3;
  // Formatted by the same function as the tip, so the comparison holds in any time zone; the
  // pattern at the end checks the format itself.
  const std::wstring start = mox::sys::FormatLocalTime(started), end = mox::sys::FormatLocalTime(finished);
  const std::vector<std::vector<std::wstring>> expected = {
      {L"Source:  \t\"a.avi\""},
      {L"Source:  \t\"b.avi\"", L"Started: \t" + start, L"Stage:   \tEncoding video, pass 1/2",
       L"[37.5%] 120/320 frames"},
      {L"Source:  \t\"c.avi\"", L"Result:  \t\"c_p.mp4\"", L"Started: \t" + start, L"Finished:\t" + end},
      {L"Source:  \t\"d.avi\"", L"Started: \t" + start, L"Finished:\t" + end,
       L"Error:   \tx264 returned an error ( 3 )"},
  };
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(Lines(InfoTipText(engine->Tasks()[i])), expected[i]) << i;
  // Only the state changes here, so a paused task must show the very lines of a processing one.
  ke_test::TaskToSet(*engine, 1).state = t_TaskState::Paused;
  EXPECT_EQ(Lines(InfoTipText(engine->Tasks()[1])), expected[1]);
  // Local time as year.month.day and the time of day.
  EXPECT_TRUE(std::regex_match(std::string(start.begin(), start.end()),
                               std::regex(R"(20\d\d\.\d\d\.\d\d \d?\d:\d\d:\d\d.*)")))
      << std::string(start.begin(), start.end());
}

TEST(TaskTexts, RussianLabelsLineUpByTabs) {
  if (English()) GTEST_SKIP() << "Russian texts";
  auto engine = ke_test::MakeQueue("E");
  ke_test::TaskToSet(*engine, 0).error_code = t_TaskError::X264Failed;
  const std::vector<std::wstring> lines = Lines(InfoTipText(engine->Tasks()[0]));
  // Stops the test here on another count, before a line is read by its index.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], L"Исходник: \t\"a.avi\"");
  // The 40 is the progress MakeQueue gives a task lettered E.
  EXPECT_EQ(StatusText(engine->Tasks()[0]), std::wstring(ResourceText(text_id::kStateError)) + L" ( 40% )");
}

}  // namespace
