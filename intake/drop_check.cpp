// SPDX-License-Identifier: GPL-2.0-or-later
#include "intake/drop_check.h"

#include "intake/probe.h"
#include "intake/sources.h"

namespace {

bool TakesSingleFile(const std::wstring& path) {
  // The script wrapper's code is not accepted here. A file that cannot be read leaves
  // video_supported false and is refused as well.
  if (IsAviName(path)) return ProbeSource(path, false).video_supported;
  return IsAvsName(path);
}

}  // namespace

t_DropVerdict JudgeDrop(const std::vector<std::wstring>& paths, bool any_preset_on) {
  bool accept = any_preset_on && !paths.empty();
  // accept already implies a non-empty list, so paths[0] exists.
  if (accept && paths.size() == 1 && !IsFolder(paths[0])) accept = TakesSingleFile(paths[0]);
  if (accept) return {true, t_DropMessage::kAddToQueue};
  return {false, any_preset_on ? t_DropMessage::kNotSupported : t_DropMessage::kNoPresetSelected};
}
