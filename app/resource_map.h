// SPDX-License-Identifier: GPL-2.0-or-later
// The window program's resources for what the engine's layers decide: the
// text a drag is described with, the thumbnail strip of a picture size, the
// preset a check box's command stands for. The layers below know none of
// these numbers.
#pragma once
#include <cstddef>
#include <cstdint>

#include "app/resource_ids.h"
#include "intake/drop_check.h"
#include "texts/text_ids.h"

inline uint32_t DropMessageText(t_DropMessage message) {
  switch (message) {
    case t_DropMessage::kAddToQueue: return text_id::kAddToQueue;
    case t_DropMessage::kNoPresetSelected: return text_id::kNoPresetSelected;
    case t_DropMessage::kNotSupported: break;
  }
  return text_id::kFormatNotSupported;
}

// The strip of two square pictures of side `size` (16, 20 or 24).
inline uint32_t ThumbStripBitmap(int size) {
  if (size >= 24) return IDB_THUMB_24;
  if (size >= 20) return IDB_THUMB_20;
  return IDB_THUMB_16;
}

// Whether a command (control id, notification code) is a click (code 0,
// BN_CLICKED) on a preset box; its preset's position in `index` then. The
// boxes have consecutive ids from the template's first one.
inline bool PresetBoxClicked(uint32_t id, uint32_t code, size_t preset_count, size_t& index) {
  if (code != 0 || id < IDC_FIRST_PRESET || id - IDC_FIRST_PRESET >= preset_count) return false;
  index = id - IDC_FIRST_PRESET;
  return true;
}
