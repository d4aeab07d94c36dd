// SPDX-License-Identifier: GPL-2.0-or-later
#include "queue/collisions.h"

#include <cwctype>
#include <map>

namespace {

// The result path in the form that tells one file from another.
std::wstring FileKey(const std::wstring& path) {
#ifdef _WIN32
  std::wstring key = path;
  // The lowered text serves only as a key; towlower follows the current C locale.
  for (wchar_t& c : key) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return key;
#else
  return path;
#endif
}

}  // namespace

bool SameResultPath(const std::wstring& a, const std::wstring& b) { return FileKey(a) == FileKey(b); }

std::vector<t_Collision> FindCollisions(const std::vector<t_Task>& tasks) {
  std::map<std::wstring, size_t> group_of;  // result key -> place in `groups`
  std::vector<t_Collision> groups;
  for (size_t i = 0; i < tasks.size(); ++i) {
    const std::wstring result = ResultPathOf(tasks[i]);
    // When the key is already known, emplace changes nothing and `at` leads to the existing group;
    // a new key gets the index that the push_back below fills.
    const auto [at, fresh] = group_of.emplace(FileKey(result), groups.size());
    // Both flags start true because a lone task agrees with itself; later tasks can only clear
    // them.
    if (fresh) groups.push_back({result, {}, true, true});
    // Taken after the push_back, which may move the vector's elements.
    t_Collision& group = groups[at->second];
    if (!group.tasks.empty()) {
      const t_Task& first = tasks[group.tasks.front()];
      const bool same_source = tasks[i].source_path == first.source_path;
      group.one_source = group.one_source && same_source;
      // Presets are compared by address, so equal contents in two objects do not count as a
      // repeat.
      group.repeated = group.repeated && same_source && &tasks[i].Preset() == &first.Preset();
    }
    group.tasks.push_back(i);
  }
  std::vector<t_Collision> collisions;
  // Walking the vector, not the map, keeps the groups in order of their first task.
  for (t_Collision& group : groups) {
    if (group.tasks.size() > 1) collisions.push_back(std::move(group));
  }
  return collisions;
}

std::wstring CollisionWarning(const std::vector<t_Task>& tasks, const t_Collision& collision,
                              std::wstring (*path)(const std::wstring&)) {
  // The collision must hold at least one task, and its indices must still fit `tasks`.
  const t_Task& kept = tasks[collision.tasks.back()];
  if (collision.repeated) {
    return path(kept.source_path) + L" is given " + std::to_wstring(collision.tasks.size()) +
           L" times with preset \"" + kept.Preset().name + L"\": it is encoded once";
  }
  std::wstring text = L"one result " + path(collision.result) + L" for";
  for (size_t i = 0; i < collision.tasks.size(); ++i) {
    const t_Task& task = tasks[collision.tasks[i]];
    // Three tasks read "A, B and C": i = 1 gives a comma, i = 2 gives "and".
    text += (i == 0 ? L" " : i + 1 == collision.tasks.size() ? L" and " : L", ") + path(task.source_path) +
            L" (preset \"" + task.Preset().name + L"\")";
  }
  return text + L": only the last is encoded";
}
