// SPDX-License-Identifier: GPL-2.0-or-later
// Tasks that would write one result file: two sources whose names differ in
// their extension or, on Windows, in letter case only ("x.avi", "x.AVI",
// "x.avs"), one source given twice, two presets with one suffix. Several jobs
// would race for the file; one job would make it twice and keep the last.
// A front-end keeps the last task of each group, which gives the result one
// job always gave, and says so before the run.
#pragma once
#include <string>
#include <vector>

#include "pipeline/task.h"

struct t_Collision {
  std::wstring result;          // the one result path
  std::vector<size_t> tasks;    // their places in the queue, in queue order
  // Every task of the group has the same source and preset: the source was
  // given more than once.
  bool repeated = false;
  // Every task of the group has the same source (and the presets share a
  // suffix, or the source was given more than once).
  bool one_source = false;
};

// Whether two result paths name one file: letter case ignored on Windows,
// where file names are compared that way; exact elsewhere.
bool SameResultPath(const std::wstring& a, const std::wstring& b);

// The groups of tasks with one result path, in the queue order of their
// first task; tasks with a result of their own are in none.
std::vector<t_Collision> FindCollisions(const std::vector<t_Task>& tasks);

// What a front-end says about a collision before the run, naming the task it
// keeps (the last); `path` shows a path as the front-end shows paths.
std::wstring CollisionWarning(const std::vector<t_Task>& tasks, const t_Collision& collision,
                              std::wstring (*path)(const std::wstring&));
