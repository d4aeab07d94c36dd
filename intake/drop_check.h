// Whether a drag of files onto a window will be taken, decided once as the
// drag enters it, and the text that tells the user so.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct t_DropVerdict {
  bool accept = false;
  uint32_t text_id = 0;  // 121 "add to queue", 119 "Format is not supported",
                         // 120 "None of the encoding presets are selected"
};

// One file is looked at: an AVI file must hold video the encoder accepts (its
// headers are read), a script is taken by its name, anything else is refused.
// A folder, or several paths, are taken unopened: their sources are sorted
// out when they are enqueued. No path, or no ticked preset, is a refusal.
t_DropVerdict JudgeDrop(const std::vector<std::wstring>& paths, bool any_preset_on);
