// SPDX-License-Identifier: GPL-2.0-or-later
// The live line's text, apart from any terminal: its parts, composed and cut
// to a width so that redrawing it in place never wraps; clock texts and the
// estimate of the time left.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct t_LiveLineParts {
  std::wstring label;       // "[1/4] clip_express.mp4"
  unsigned progress = 0;    // percent
  std::wstring stage;       // "Encoding video, pass 1/2"
  std::wstring elapsed;     // the task's time so far, "0:12"
  std::wstring task_left;   // the estimate for the task, or empty
  std::wstring queue_left;  // the estimate for the whole queue, or empty
  std::wstring detail;      // the encoder's own status text, or empty
};

// The line in at most `columns` − 1 terminal columns (a line that fills the
// last column makes some terminals wrap). What gives way first: the encoder's
// text (cut, then left out), the queue's estimate, the bar, the task's
// estimate, the stage text (cut, then left out), the times; last of all the
// rest is cut. `columns` 0 means unknown: 80 is assumed. The parts are shown
// escaped (cli/escape.h EscapeText; parts escaped already stay as they are),
// their width counted as the terminal draws them, and a cut never ends inside
// an escape.
std::wstring ComposeLiveLine(const t_LiveLineParts& parts, size_t columns);

// "0:07", "12:05", "1:02:03" (negative counts as 0).
std::wstring FormatClock(int64_t seconds);

// "0.4 s", "12.3 s" under a minute, then as FormatClock.
std::wstring FormatDuration(double seconds);

// Seconds left at `progress` percent after `elapsed` seconds, at the pace so
// far; -1 when it cannot be told yet (under 2 % or under one second in).
int64_t EstimateLeft(double elapsed, unsigned progress);
