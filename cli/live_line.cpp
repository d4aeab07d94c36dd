// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/live_line.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "cli/escape.h"

namespace {

constexpr size_t kBarWidth = 24;
constexpr size_t kDefaultColumns = 80;
// A cut text shorter than this says nothing: it is left out instead.
constexpr size_t kShortestCut = 8;

std::wstring Bar(unsigned progress) {
  const size_t filled = kBarWidth * (progress > 100 ? 100 : progress) / 100;
  return L"[" + std::wstring(filled, L'#') + std::wstring(kBarWidth - filled, L'-') + L"]";
}

std::wstring Percent(unsigned progress) { return std::to_wstring(progress > 100 ? 100 : progress) + L"%"; }

// The bar and the percentage beside it, the percentage right-aligned so that
// the line does not jump as it grows.
std::wstring BarAndPercent(unsigned progress) {
  const std::wstring percent = Percent(progress);
  return Bar(progress) + std::wstring(5 - percent.size(), L' ') + percent;
}

std::wstring Times(const t_LiveLineParts& parts, bool task_left, bool queue_left) {
  std::wstring text = parts.elapsed;
  if (task_left && !parts.task_left.empty()) text += L", " + parts.task_left + L" left";
  if (queue_left && !parts.queue_left.empty()) text += L" (queue " + parts.queue_left + L")";
  return text;
}

// The pieces joined by two blanks, empty ones left out.
std::wstring Join(const std::vector<std::wstring>& pieces) {
  std::wstring line;
  for (const std::wstring& piece : pieces) {
    if (piece.empty()) continue;
    if (!line.empty()) line += L"  ";
    line += piece;
  }
  return line;
}

// Widths are the terminal's columns of the escaped texts, and a text is cut
// only between its characters and escapes.
size_t Width(const std::wstring& text) { return cli::TextColumns(text); }

// `head` followed by as much of `tail` as fits in `room`, or `head` alone when
// too little of it would.
bool FitWithCut(const std::wstring& head, const std::wstring& tail, size_t room, std::wstring& line) {
  const size_t head_width = Width(head);
  if (head_width > room) return false;
  if (tail.empty()) {
    line = head;
    return true;
  }
  const size_t gap = head.empty() ? 0 : 2;
  const size_t space = room - head_width;
  if (space >= gap + Width(tail)) {
    line = head + std::wstring(gap, L' ') + tail;
  } else if (space >= gap + kShortestCut) {
    line = head + std::wstring(gap, L' ') + cli::CutToColumns(tail, space - gap);
  } else {
    line = head;
  }
  return true;
}

}  // namespace

std::wstring ComposeLiveLine(const t_LiveLineParts& given, size_t columns) {
  const size_t room = (columns == 0 ? kDefaultColumns : columns) - 1;
  // Whatever the parts hold, the line holds no character a terminal acts on
  // (escaping an escaped text changes nothing).
  t_LiveLineParts parts = given;
  for (std::wstring* text : {&parts.label, &parts.stage, &parts.elapsed, &parts.task_left, &parts.queue_left,
                             &parts.detail}) {
    *text = cli::EscapeText(*text);
  }
  const std::wstring bar = BarAndPercent(parts.progress);
  const std::wstring percent = Percent(parts.progress);
  std::wstring line;
  // The encoder's text gives way first, cut and then left out.
  if (FitWithCut(Join({parts.label, bar, parts.stage, Times(parts, true, true)}), parts.detail, room, line)) {
    return line;
  }
  const std::vector<std::wstring> shorter[] = {
      {parts.label, bar, parts.stage, Times(parts, true, false)},
      {parts.label, percent, parts.stage, Times(parts, true, false)},
      {parts.label, percent, parts.stage, Times(parts, false, false)},
  };
  for (const std::vector<std::wstring>& pieces : shorter) {
    line = Join(pieces);
    if (Width(line) <= room) return line;
  }
  // The stage text is cut, then left out; then the times go too.
  const std::wstring times = Times(parts, false, false);
  const size_t fixed = Width(Join({parts.label, percent, times}));
  if (fixed + 2 + kShortestCut <= room) {
    return Join({parts.label, percent, cli::CutToColumns(parts.stage, room - fixed - 2), times});
  }
  if (fixed <= room) return Join({parts.label, percent, times});
  // Last, the label is cut, the percentage kept while there is room for it.
  if (percent.size() + 2 + kShortestCut <= room) {
    return Join({cli::CutToColumns(parts.label, room - percent.size() - 2), percent});
  }
  return cli::CutToColumns(parts.label, room);
}

std::wstring FormatClock(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  wchar_t text[32];
  if (seconds < 3600) {
    std::swprintf(text, 32, L"%d:%02d", static_cast<int>(seconds / 60), static_cast<int>(seconds % 60));
  } else {
    std::swprintf(text, 32, L"%lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  }
  return text;
}

std::wstring FormatDuration(double seconds) {
  if (!(seconds >= 0)) seconds = 0;
  if (seconds < 59.95) {
    wchar_t text[32];
    std::swprintf(text, 32, L"%.1f s", seconds);
    return text;
  }
  return FormatClock(static_cast<int64_t>(std::llround(seconds)));
}

int64_t EstimateLeft(double elapsed, unsigned progress) {
  if (progress < 2 || elapsed < 1.0) return -1;
  if (progress >= 100) return 0;
  return static_cast<int64_t>(std::llround(elapsed * (100 - progress) / progress));
}
