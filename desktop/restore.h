// SPDX-License-Identifier: GPL-2.0-or-later
// The next start after a window that did not end normally: the unfinished
// tasks of its journal are offered again. What cannot be restored (a
// damaged or newer journal, a clip that is gone, a preset no longer in the
// configuration) is named in a warning, never a reason to stop.
#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "desktop/journal.h"
#include "presets/preset.h"

class t_MainWindow;

struct t_RestorePlan {
  std::vector<t_JournalEntry> kept;  // restorable, in order
  QStringList skipped;               // one line for each thing left out
};
// Sorts the journal's entries into those that can be restored and the rest.
t_RestorePlan PlanRestore(const t_JournalRead& read, const std::vector<t_Preset>& presets);

// Reads the journal at `path`, asks `ask` whether to restore its tasks
// (when there are any), queues them in `window`, and tells `warn` what was
// skipped. A user who declines keeps nothing: the journal goes. Returns the
// number of tasks restored.
size_t OfferRestore(const std::string& path, t_MainWindow& window, const std::vector<t_Preset>& presets,
                    const std::function<bool(const QString& question)>& ask,
                    const std::function<void(const QString& warning)>& warn);
