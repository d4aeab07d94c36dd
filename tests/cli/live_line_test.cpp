// The live line at any width: never longer than the terminal allows, and the
// parts give way in their order, the encoder's own text first.
#include <gtest/gtest.h>

#include <string>

#include "cli/live_line.h"

namespace {

t_LiveLineParts Parts() {
  t_LiveLineParts parts;
  parts.label = L"[2/4] holiday_express.mp4";
  parts.progress = 45;
  parts.stage = L"Encoding video, pass 1/1";
  parts.elapsed = L"0:12";
  parts.task_left = L"0:15";
  parts.queue_left = L"1:10";
  parts.detail = L"[45.0%] 135/300 frames, 21.40 fps, 1391.22 kb/s, eta 0:00:07";
  return parts;
}

bool Has(const std::wstring& line, const wchar_t* text) { return line.find(text) != std::wstring::npos; }

TEST(LiveLine, FitsEveryWidthAndGivesWayInOrder) {
  struct t_Case {
    size_t columns;
    bool detail, queue, bar, task_left, stage, times;
  };
  const t_Case cases[] = {
      {220, true, true, true, true, true, true},
      {140, true, true, true, true, true, true},      // the encoder's text is cut
      {122, false, true, true, true, true, true},     // too little of it would fit
      {110, false, false, true, true, true, true},
      {80, false, false, false, true, true, true},
      {65, false, false, false, false, true, true},
      {50, false, false, false, false, true, true},   // the stage text is cut
      {42, false, false, false, false, false, true},
      {20, false, false, false, false, false, false},  // the label is cut
      {5, false, false, false, false, false, false},
  };
  const t_LiveLineParts parts = Parts();
  const std::wstring full = ComposeLiveLine(parts, 1000);
  for (const t_Case& c : cases) {
    const std::wstring line = ComposeLiveLine(parts, c.columns);
    SCOPED_TRACE(c.columns);
    EXPECT_LT(line.size(), c.columns) << std::string(line.begin(), line.end());
    EXPECT_EQ(line.substr(0, 5), std::wstring(L"[2/4]").substr(0, c.columns - 1));
    EXPECT_EQ(Has(line, L"135/300"), c.detail);
    EXPECT_EQ(Has(line, L"(queue 1:10)"), c.queue);
    EXPECT_EQ(Has(line, L"[##########"), c.bar);
    EXPECT_EQ(Has(line, L"0:15 left"), c.task_left);
    EXPECT_EQ(Has(line, L"Encoding"), c.stage);
    EXPECT_EQ(Has(line, L"0:12"), c.times);
    EXPECT_EQ(Has(line, L"45%"), c.columns >= 20);
  }
  EXPECT_TRUE(Has(full, L"eta 0:00:07"));
  EXPECT_TRUE(Has(ComposeLiveLine(parts, 140), L"[45.0%] 135/300"));
  EXPECT_FALSE(Has(ComposeLiveLine(parts, 140), L"eta"));
  EXPECT_EQ(ComposeLiveLine(parts, 0), ComposeLiveLine(parts, 80));  // unknown width
}

TEST(LiveLine, WithoutEstimatesOrEncoderText) {
  t_LiveLineParts parts = Parts();
  parts.task_left.clear();
  parts.queue_left.clear();
  parts.detail.clear();
  parts.progress = 100;
  EXPECT_EQ(ComposeLiveLine(parts, 120), L"[2/4] holiday_express.mp4  [########################] 100%  "
                                         L"Encoding video, pass 1/1  0:12");
}

TEST(LiveLine, ClockDurationAndEstimate) {
  EXPECT_EQ(FormatClock(0), L"0:00");
  EXPECT_EQ(FormatClock(-5), L"0:00");
  EXPECT_EQ(FormatClock(59), L"0:59");
  EXPECT_EQ(FormatClock(725), L"12:05");
  EXPECT_EQ(FormatClock(3723), L"1:02:03");
  EXPECT_EQ(FormatDuration(0.42), L"0.4 s");
  EXPECT_EQ(FormatDuration(12.34), L"12.3 s");
  EXPECT_EQ(FormatDuration(59.96), L"1:00");
  EXPECT_EQ(FormatDuration(125), L"2:05");
  EXPECT_EQ(EstimateLeft(10, 1), -1);    // too early to tell
  EXPECT_EQ(EstimateLeft(0.5, 50), -1);
  EXPECT_EQ(EstimateLeft(10, 25), 30);
  EXPECT_EQ(EstimateLeft(10, 100), 0);
}

}  // namespace
