// SPDX-License-Identifier: GPL-2.0-or-later
// The texts a front-end shows for one task: its status cell and its tip.
#pragma once
#include <string>
#include <vector>

class t_Task;

// The state's word (text_id::kStatePending to kStateError); paused, processing and failed tasks
// add their progress: "processing ( 37% )".
std::wstring StatusText(const t_Task& task);

// Lines joined by line feeds, each a label (ending in a tab, so the values
// line up) and a value: the source; the result of a done task; the start of
// a started task; the finish of a finished task; the stage of a running one
// or the error of a failed one, followed by the failing tool's last lines.
// A done task adds a note line for each of its TaskNotes. Times in local
// time, "%Y.%m.%d %X".
std::wstring InfoTipText(const t_Task& task);

// What a done task's user should know, in the user's language: the clip
// ended before the frames its headers promise ("the clip ended after 14 of
// 50 frames"), its sound was left out and why ("sound left out: 24-bit float
// PCM is not supported"). Empty when there is nothing to say.
std::vector<std::wstring> TaskNotes(const t_Task& task);
