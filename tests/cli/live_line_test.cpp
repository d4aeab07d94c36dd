// SPDX-License-Identifier: GPL-2.0-or-later
// The live line at any width: never longer than the terminal allows, and the
// parts give way in their order, the encoder's own text first.
#include <gtest/gtest.h>

#include <cwctype>
#include <string>

#include "cli/escape.h"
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

// Each backslash in `line` begins a whole escape of cli/escape.h.
bool EscapesAreWhole(const std::wstring& line) {
  auto hex = [&](size_t at, size_t count) {
    if (at + count > line.size()) return false;
    for (size_t k = at; k < at + count; ++k) {
      if (!std::iswxdigit(static_cast<wint_t>(line[k]))) return false;
    }
    return true;
  };
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != L'\\') continue;
    if (i + 1 >= line.size()) return false;
    const wchar_t kind = line[i + 1];
    if (std::wstring(L"abtnvfre\\'").find(kind) != std::wstring::npos) {
      ++i;
    } else if (kind == L'x' && hex(i + 2, 2)) {
      i += 3;
    } else if (kind == L'u' && hex(i + 2, 4)) {
      i += 5;
    } else {
      return false;
    }
  }
  return true;
}

bool HoldsControl(const std::wstring& line) {
  for (wchar_t c : line) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0xDC80 && c <= 0xDCFF)) return true;
  }
  return false;
}

// A clip named to take over the terminal, with wide characters and a byte
// that is not UTF-8, and an encoder's line with an escape sequence and a C1
// control: at every width the line holds no control character, fits the
// terminal's columns as it draws them, and no escape is cut in two.
TEST(LiveLine, OutsideTextsAreEscapedMeasuredAndNeverCutInsideAnEscape) {
  t_LiveLineParts parts = Parts();
  parts.label = L"[1/1] " + cli::EscapePath(L"x\x1b]0;PWNED\a\x1b[2J\xDCFF_日本語の映画_express.mp4");
  parts.stage = L"Encoding video,\x1b[8m pass 1/1";
  parts.detail = L"[45.0%] \x1b[31m135/300 frames\x9b, 21.40 fps, 1391.22 kb/s, eta 0:00:07";
  const std::wstring full = ComposeLiveLine(parts, 1000);
  EXPECT_TRUE(Has(full, parts.label.c_str()));
  EXPECT_TRUE(Has(full, L"Encoding video,\\e[8m pass 1/1"));
  EXPECT_TRUE(Has(full, L"[45.0%] \\e[31m135/300 frames\\u009B, 21.40 fps"));
  for (size_t columns = 2; columns <= 200; ++columns) {
    SCOPED_TRACE(columns);
    const std::wstring line = ComposeLiveLine(parts, columns);
    EXPECT_FALSE(HoldsControl(line));
    EXPECT_LT(cli::TextColumns(line), columns);
    EXPECT_TRUE(EscapesAreWhole(line));
    EXPECT_EQ(line.substr(0, 5), std::wstring(L"[1/1]").substr(0, columns - 1));
  }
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
