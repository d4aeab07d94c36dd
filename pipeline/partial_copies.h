// SPDX-License-Identifier: GPL-2.0-or-later
// The hidden copies a task with its workspace elsewhere makes beside its
// result before renaming them over it. Each name says whose copy it is
// (".clip_plain.mp4.ke-HOST-PID-SERIAL-N.partial"), so that the copy of a
// run that was killed (a time limit, the OOM killer, a node that went down)
// is told from one a live run is still writing, here or on another node, and
// removed by a later task in the folder.
#pragma once
#include <cstdint>
#include <string>

// The name of attempt `attempt` of task `serial` of this process, for the
// result file named `result_name` (without a folder).
std::wstring PartialCopyName(const std::wstring& result_name, uint64_t serial, unsigned attempt);

// Whether `name` is one PartialCopyName gives, and if so the machine and the
// process that made it.
bool ReadPartialCopyName(const std::wstring& name, std::wstring& host, uint32_t& process);

// A copy from another machine untouched for this long is left by a run that
// ended: a live copy is written to without pause and renamed at once.
inline constexpr int64_t kStalePartialSeconds = 24 * 3600;

// Removes the copies in `folder` (ending with the separator) that no live
// run is writing: those of this machine whose process is gone, and those of
// another machine untouched for kStalePartialSeconds.
void RemoveStalePartialCopies(const std::wstring& folder);
