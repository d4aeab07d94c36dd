// SPDX-License-Identifier: GPL-2.0-or-later
// Whether a drag of files onto a window will be taken, decided once as the
// drag enters it, and the text that tells the user so.
#pragma once
#include <string>
#include <vector>

// What the user is told: the drag adds to the queue, its files are not
// supported, or no preset is ticked. A front-end picks its words for each.
enum class t_DropMessage { kAddToQueue, kNotSupported, kNoPresetSelected };

struct t_DropVerdict {
  bool accept = false;
  t_DropMessage message = t_DropMessage::kNotSupported;
};

// One file is looked at: an AVI file must hold video the encoder accepts (its
// headers are read), a script is taken by its name, anything else is refused.
// A folder, or several paths, are taken unopened: their sources are sorted
// out when they are enqueued. No path, or no ticked preset, is a refusal.
t_DropVerdict JudgeDrop(const std::vector<std::wstring>& paths, bool any_preset_on);
