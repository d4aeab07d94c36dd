// SPDX-License-Identifier: GPL-2.0-or-later
// The arithmetic and decisions behind the preset check boxes, apart from any
// window: the row step, how far the window grows, whether sources can be
// added. Which control is a preset's box is the window's business
// (app/resource_map.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "presets/preset.h"

// One box row: the template box's height × 7 / 5, the fraction dropped.
inline int32_t PresetRowStep(int32_t box_height) { return box_height * 7 / 5; }

// How many pixels the window, the list and the group grow, and the controls
// below the group move down: one row step for each preset after the first.
inline int32_t PresetStretch(size_t preset_count, int32_t row_step) {
  return preset_count > 1 ? static_cast<int32_t>(preset_count - 1) * row_step : 0;
}

// At least one preset is ticked: sources can be added.
inline bool AnyPresetOn(const std::vector<t_Preset>& presets) {
  for (const t_Preset& preset : presets) {
    if (preset.on) return true;
  }
  return false;
}
