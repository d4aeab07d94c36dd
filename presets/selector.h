// The arithmetic and decisions behind the preset check boxes, apart from any
// window: the row step, how far the window grows, which command is a box's.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "presets/preset.h"

inline constexpr uint32_t kFirstPresetBoxId = 1007;

// One box row: the template box's height × 7 / 5, the fraction dropped.
inline int32_t PresetRowStep(int32_t box_height) { return box_height * 7 / 5; }

// How many pixels the window, the list and the group grow, and the controls
// below the group move down: one row step for each preset after the first.
inline int32_t PresetStretch(size_t preset_count, int32_t row_step) {
  return preset_count > 1 ? static_cast<int32_t>(preset_count - 1) * row_step : 0;
}

// Whether a command (control id, notification code) is a click on a preset
// box; its preset's position in `index` then.
inline bool PresetBoxClicked(uint32_t id, uint32_t code, size_t preset_count, size_t& index) {
  if (code != 0 || id < kFirstPresetBoxId || id - kFirstPresetBoxId >= preset_count) return false;
  index = id - kFirstPresetBoxId;
  return true;
}

// At least one preset is ticked: sources can be added.
inline bool AnyPresetOn(const std::vector<t_Preset>& presets) {
  for (const t_Preset& preset : presets) {
    if (preset.on) return true;
  }
  return false;
}
