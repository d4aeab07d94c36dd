// SPDX-License-Identifier: GPL-2.0-or-later
#include "desktop/restore.h"

#include "desktop/main_window.h"
#include "sys/paths.h"
#include "texts/texts.h"

namespace {

QString Text(uint32_t id) {
  // An id without a text yields an empty string: the null pointer never reaches fromWCharArray,
  // which would read through it.
  const wchar_t* text = ResourceText(id);
  return QString::fromWCharArray(text ? text : L"");
}

}  // namespace

// The kept entries stay in the journal's order, and damage or a newer version adds a line without
// discarding the entries that were read.
t_RestorePlan PlanRestore(const t_JournalRead& read, const std::vector<t_Preset>& presets) {
  t_RestorePlan plan;
  if (read.newer) plan.skipped << Text(text_id::kJournalNewer);
  for (const t_JournalEntry& entry : read.entries) {
    bool known = false;
    for (const t_Preset& preset : presets) known = known || preset.name == entry.preset;
    // The preset is checked before the clip, so an entry that lacks both gets one line, about the
    // preset.
    if (!known) {
      plan.skipped << Text(text_id::kPresetGone)
                          .replace("%1", QString::fromStdWString(entry.preset))
                          .replace("%2", QString::fromStdWString(entry.source));
    } else if (!mox::sys::PathExists(entry.source)) {
      plan.skipped << Text(text_id::kSourceGone).replace("%1", QString::fromStdWString(entry.source));
    } else {
      plan.kept.push_back(entry);
    }
  }
  if (read.damaged) plan.skipped << Text(text_id::kJournalDamaged);
  return plan;
}

size_t OfferRestore(const std::string& path, t_MainWindow& window, const std::vector<t_Preset>& presets,
                    const std::function<bool(const QString&)>& ask,
                    const std::function<void(const QString&)>& warn) {
  if (path.empty()) return 0;
  std::string bytes;
  bool missing = false;
  if (!ReadJournalFile(path, bytes, missing)) {
    // A missing journal ends here silently; one that can't be read is warned about and left in
    // place, as the removal below is not reached.
    if (!missing) warn(Text(text_id::kRestoreSkipped) + "\n" + Text(text_id::kJournalDamaged));
    return 0;
  }
  const t_JournalRead read = DecodeJournal(bytes);
  const t_RestorePlan plan = PlanRestore(read, presets);
  if (!plan.skipped.isEmpty()) warn(Text(text_id::kRestoreSkipped) + "\n" + plan.skipped.join("\n"));
  // With five entries of which two are skipped, the warning comes first, then the question names
  // 3, and a yes returns 3. With none kept, nothing is asked.
  if (!plan.kept.empty() &&
      ask(Text(text_id::kRestoreQuestion).replace("%1", QString::number(plan.kept.size())))) {
    window.RestoreTasks(plan.kept);
    return plan.kept.size();
  }
  // Declined, or nothing to restore: a journal of a newer version is left
  // for that version; any other goes.
  std::string error;
  // A failed removal is only warned about; the result is still 0.
  if (!read.newer && !RemoveJournalFile(path, error))
    warn(Text(text_id::kJournalUnwritable)
             .replace("%1", QString::fromLocal8Bit(path.c_str()))
             .replace("%2", QString::fromLocal8Bit(error.c_str())));
  return 0;
}
