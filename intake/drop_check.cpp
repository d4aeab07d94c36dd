#include "intake/drop_check.h"

#include "intake/probe.h"
#include "intake/sources.h"

namespace {

constexpr uint32_t kNotSupportedText = 119;
constexpr uint32_t kNoPresetText = 120;
constexpr uint32_t kAddToQueueText = 121;

bool TakesSingleFile(const std::wstring& path) {
  if (IsAviName(path)) return ProbeSource(path, false).video_supported;
  return IsAvsName(path);
}

}  // namespace

t_DropVerdict JudgeDrop(const std::vector<std::wstring>& paths, bool any_preset_on) {
  bool accept = any_preset_on && !paths.empty();
  if (accept && paths.size() == 1 && !IsFolder(paths[0])) accept = TakesSingleFile(paths[0]);
  if (accept) return {true, kAddToQueueText};
  return {false, any_preset_on ? kNotSupportedText : kNoPresetText};
}
