// SPDX-License-Identifier: GPL-2.0-or-later
// The task menu and the queue's commands: play or locate a task's files,
// retry it, and the removals with their questions. The questions run nested
// message loops in which the queue keeps running, so a removal acts after
// the answer only if the queue still holds what the user was asked about.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include "app/application.h"
#include "app/controls_win32.h"
#include "app/resource_ids.h"
#include "sys/handle_win32.h"
#include "texts/texts.h"

namespace {

using text_id::kClearQueueQuestion;
using text_id::kRemoveActiveQuestion;

void OpenWith(const wchar_t* verb, const std::wstring& file, const wchar_t* parameters) {
  ShellExecuteW(nullptr, verb, file.c_str(), parameters, nullptr, SW_SHOWDEFAULT);  // nothing opens on failure
}

// A menu loaded from the resources, destroyed by its owner.
struct t_MenuTraits {
  using t_Value = HMENU;
  static t_Value Invalid() noexcept { return nullptr; }
  static void Close(t_Value value) noexcept { DestroyMenu(value); }
};

}  // namespace

uint64_t t_Application::SerialAt(int row) const {
  return row >= 0 && static_cast<size_t>(row) < engine.Tasks().size() ? engine.Tasks()[static_cast<size_t>(row)].serial
                                                                       : 0;
}

void t_Application::ShowTaskMenu(int row, POINT screen_point) {
  const t_TaskMenu popup = TaskMenuFor(engine, SerialAt(row));
  if (popup == t_TaskMenu::None) return;
  // Loaded afresh each time: the menu in the user's language, never altered.
  const mox::sys::t_ScopedHandle<t_MenuTraits> menu(
      LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_TASK_MENU)));
  if (!menu) return;
  TrackPopupMenuEx(GetSubMenu(menu.Get(), static_cast<int>(popup)), 0, screen_point.x, screen_point.y, window,
                   nullptr);
}

// A command acts on the row selected when it runs, which may differ from the
// row the menu was opened for; one outside the queue does nothing.
void t_Application::QueueCommand(uint32_t id) {
  const uint64_t serial = SerialAt(t_ListView{list_view}.Selected());
  switch (id) {
    case IDM_PLAY_SOURCE:
      PlaySource(serial);
      break;
    case IDM_PLAY_RESULT:
      PlayResult(serial);
      break;
    case IDM_OPEN_FOLDER:
      OpenContainingFolder(serial);
      break;
    case IDM_RETRY:
      RetryTask(serial);
      break;
    case IDM_REMOVE:
      RemoveTasks(t_RemoveCommand::Remove, serial);
      break;
    case IDM_REMOVE_FINISHED:
      RemoveTasks(t_RemoveCommand::RemoveFinished, serial);
      break;
    case IDM_REMOVE_SUBSEQUENT:
      RemoveTasks(t_RemoveCommand::RemoveSubsequent, serial);
      break;
    case IDM_REMOVE_ALL:
      RemoveTasks(t_RemoveCommand::RemoveAll, serial);
      break;
    default:
      break;
  }
}

void t_Application::PlaySource(uint64_t serial) {
  if (const t_Task* task = engine.Find(serial)) OpenWith(L"open", task->source_path, nullptr);
}

void t_Application::PlayResult(uint64_t serial) {
  const t_Task* task = engine.Find(serial);
  if (task == nullptr) return;
  if (const auto result = ResultToPlay(*task)) OpenWith(L"open", *result, nullptr);
}

void t_Application::OpenContainingFolder(uint64_t serial) {
  const t_Task* task = engine.Find(serial);
  if (task == nullptr) return;
  const std::wstring parameters = SelectParameters(FileToSelect(*task));
  OpenWith(L"", L"explorer", parameters.c_str());
}

// The copy runs in its turn at the end of the queue; the title catches up
// at the next tick.
void t_Application::RetryTask(uint64_t serial) {
  if (dragging || !engine.Retry(serial)) return;
  t_ListView{list_view}.InsertCallbackRow(static_cast<int>(engine.Tasks().size() - 1));
}

void t_Application::RemoveTasks(t_RemoveCommand command, uint64_t serial) {
  if (dragging) return;
  const t_Removal removal = PlanRemoval(engine, command, serial);
  if (removal.Empty()) return;
  if (removal.question != t_Question::None) {
    const uint32_t text =
        removal.question == t_Question::RemoveActive ? kRemoveActiveQuestion : kClearQueueQuestion;
    if (!AskYesNo(ResourceText(text))) return;
    // The queue ran on while the question was open.
    if (!StillStands(engine, removal)) return;
  }
  // Rows go first, from the highest down, so that the others keep their
  // indices while deleting; then the tasks.
  const t_ListView list{list_view};
  list.SetRedraw(false);
  if (removal.all) {
    list.DeleteAll();
  } else {
    for (size_t i = removal.last; i-- > removal.first;) list.DeleteRow(static_cast<int>(i));
  }
  CarryOut(engine, removal);
  list.SetRedraw(true);
  RefreshTitle();
  list.Repaint();  // "#" renumbers, the tints follow the rows
}
