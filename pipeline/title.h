// SPDX-License-Identifier: GPL-2.0-or-later
// The window title a front-end shows for the queue: the running task's
// progress and position, the paused word, then the program's name.
#pragma once
#include <string>

class t_Engine;

// "37% [2/5] paused Kivra Encoder" (the name: kProgramName, sys/version.h):
// the progress part only while a task is active, "paused "
// (text_id::kStatePaused and a blank) only while the queue is paused.
std::wstring QueueTitle(const t_Engine& engine);
