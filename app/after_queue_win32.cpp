// SPDX-License-Identifier: GPL-2.0-or-later
// The action once the queue has run dry: the taskbar's progress goes, the
// title is refreshed, the window flashes, and the choice of the "After
// encoding" list is carried out.
#include "app/after_queue_win32.h"

#include <windows.h>
#include <mmsystem.h>
#include <powrprof.h>

#include "app/application.h"
#include "app/resource_ids.h"
#include "sys/handle_win32.h"

bool t_WindowsActions::PlayDoneSound() {
  // Synchronous: the sound plays to its end before the call returns.
  return PlaySoundW(MAKEINTRESOURCEW(IDR_DONE_SOUND), GetModuleHandleW(nullptr), SND_RESOURCE) != FALSE;
}

void t_WindowsActions::InformationBeep() { MessageBeep(MB_ICONINFORMATION); }

void t_WindowsActions::SuspendComputer() { SetSuspendState(FALSE, FALSE, FALSE); }

void t_WindowsActions::LogOffUser() { ExitWindowsEx(EWX_LOGOFF, SHTDN_REASON_FLAG_USER_DEFINED); }

// Powering off needs the shutdown privilege enabled in the process's token;
// when it cannot be had the request is not made.
void t_WindowsActions::PowerOff() {
  mox::sys::t_Handle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.Receive())) return;
  TOKEN_PRIVILEGES privileges = {};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid)) return;
  SetLastError(ERROR_SUCCESS);
  AdjustTokenPrivileges(token.Get(), FALSE, &privileges, 0, nullptr, nullptr);
  // Succeeds also when the privilege was not assigned: that shows only here.
  if (GetLastError() != ERROR_SUCCESS) return;
  ExitWindowsEx(EWX_POWEROFF, SHTDN_REASON_FLAG_USER_DEFINED);
}

// The engine has already disarmed the action, so a failed action is not
// tried again. The choice is read now: it may change while the queue runs.
// The computer is no longer kept awake before the action: "Sleep" and the
// idle timers act on a queue that has run dry.
void t_Application::AfterQueue() {
  keep_awake.Follow(engine);
  taskbar.QueueEnded();
  RefreshTitle();
  FlashWindow(window, FALSE);
  const LRESULT index = SendMessageW(after_combo, CB_GETCURSEL, 0, 0);
  RunAfterAction(AfterActionAt(index), *system_actions);
}
