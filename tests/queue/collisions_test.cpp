// SPDX-License-Identifier: GPL-2.0-or-later
// Tasks that would write one result file are found before the run, whatever
// made them collide; letter case counts only where file names tell it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "queue/collisions.h"
#include "sys/paths.h"
#include "tests/support/preset_maker.h"

namespace {

// Checks how queued tasks that share a result path are grouped and how the warning about them
// reads. Each table row lists tasks as preset and source, which become real tasks for
// FindCollisions; the groups that come back are compared by queue places, repeat flag and result
// path. Rows that differ in letter case expect a group on Windows and none elsewhere. The second
// test passes such groups on to CollisionWarning.
struct t_CollisionCase {
  const char* name;
  std::vector<std::pair<int, std::wstring>> tasks;  // preset (0: "_a", 1: "_b", 2: "_A", 3: "_a" again) and source
  // The groups found: the queue places of each, and whether it is one source
  // given more than once.
  std::vector<std::pair<std::vector<size_t>, bool>> groups;
  bool windows_only;  // the names differ in letter case only
};

std::wstring Path(const std::wstring& name) {
  return std::wstring(1, mox::sys::kPathSeparator) + L"clips" + mox::sys::kPathSeparator + name;
}
// Leaves its text unchanged, so the expected warnings can be spelled out literally.
std::wstring Same(const std::wstring& text) { return text; }

TEST(Collisions, TasksWithOneResultAreGroupedInQueueOrder) {
  // The last preset differs from the first in name but shares its suffix, so both turn x.avi into
  // the same result.
  const std::vector<t_Preset> presets = {ke_test::MakePreset(L"a"), ke_test::MakePreset(L"b"),
                                         ke_test::MakePreset(L"A").Suffix(L"_A"),
                                         ke_test::MakePreset(L"a2").Suffix(L"_a")};
  // The source's extension does not reach the result: x.avi and x.avs with suffix _a both give
  // x_a.mp4, while y.avi between them stays out, hence the group {0, 2}. The flag is true only
  // where source and preset are both the same, so x.avi beside x.AVI is a collision but not a
  // repeat.
  const t_CollisionCase cases[] = {
      {"each result its own", {{0, L"x.avi"}, {1, L"x.avi"}, {0, L"y.avi"}}, {}, false},
      {"two extensions", {{0, L"x.avi"}, {0, L"y.avi"}, {0, L"x.avs"}}, {{{0, 2}, false}}, false},
      {"one source given three times", {{0, L"x.avi"}, {0, L"x.avi"}, {0, L"x.avi"}}, {{{0, 1, 2}, true}}, false},
      {"two presets with one suffix", {{0, L"x.avi"}, {3, L"x.avi"}}, {{{0, 1}, false}}, false},
      {"extensions in other letter case", {{0, L"x.avi"}, {0, L"x.AVI"}}, {{{0, 1}, false}}, false},
      {"names in other letter case", {{0, L"x.avi"}, {0, L"X.avi"}, {2, L"x.avi"}}, {{{0, 1, 2}, false}}, true},
  };
  for (const t_CollisionCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<t_Task> tasks;
    for (const auto& [preset, source] : c.tasks) tasks.emplace_back(presets[preset], Path(source));
    const std::vector<t_Collision> found = FindCollisions(tasks);
#ifdef _WIN32
    const bool expected = true;
#else
    const bool expected = !c.windows_only;
#endif
    if (!expected) {
      EXPECT_TRUE(found.empty());
      continue;
    }
    // Must stop the test on a mismatch, because the loop below indexes both lists by the same g.
    ASSERT_EQ(found.size(), c.groups.size());
    for (size_t g = 0; g < found.size(); ++g) {
      EXPECT_EQ(found[g].tasks, c.groups[g].first);
      EXPECT_EQ(found[g].repeated, c.groups[g].second);
      EXPECT_EQ(found[g].result, ResultPathOf(tasks[found[g].tasks.front()]));
    }
  }
}

TEST(Collisions, TheWarningNamesEveryTaskAndTheOneKept) {
  const std::vector<t_Preset> presets = {ke_test::MakePreset(L"a")};
  std::vector<t_Task> tasks;
  for (const wchar_t* name : {L"x.avi", L"x.AVI", L"x.avs"}) tasks.emplace_back(presets[0], Path(name));
  std::vector<t_Collision> found = FindCollisions(tasks);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(CollisionWarning(tasks, found[0], Same),
            L"one result " + Path(L"x_a.mp4") + L" for " + Path(L"x.avi") + L" (preset \"a\"), " + Path(L"x.AVI") +
                L" (preset \"a\") and " + Path(L"x.avs") + L" (preset \"a\"): only the last is encoded");
  // Leaves one x.avi and adds it again, which makes the group a repeat and selects the other
  // wording. The groups hold places in `tasks`, so they are found anew after the change.
  tasks.erase(tasks.begin() + 1, tasks.end());
  tasks.emplace_back(presets[0], Path(L"x.avi"));
  found = FindCollisions(tasks);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(CollisionWarning(tasks, found[0], Same),
            Path(L"x.avi") + L" is given 2 times with preset \"a\": it is encoded once");
}

}  // namespace
