// SPDX-License-Identifier: GPL-2.0-or-later
// The main window: its building in WM_INITDIALOG, the stretch to the number
// of presets, the system menu's additions, command routing, dragging by the
// body, and the 200 ms timer that drives the queue.
#include <windows.h>
#include <commctrl.h>
#include <shobjidl.h>
#include <windowsx.h>

#include "app/application.h"
#include "app/controls_win32.h"
#include "app/resource_ids.h"
#include "app/resource_map.h"
#include "presets/selector.h"
#include "texts/texts.h"

namespace {

constexpr UINT kTickMilliseconds = 200;
constexpr UINT_PTR kTickTimer = 0;
constexpr UINT kPositionFlags = SWP_NOZORDER | SWP_NOREDRAW | SWP_NOOWNERZORDER | SWP_NOSENDCHANGING;

// Stores a message result as a dialog procedure must, and says it handled it.
INT_PTR Answer(HWND dialog, LRESULT result) {
  SetWindowLongPtrW(dialog, DWLP_MSGRESULT, result);
  return TRUE;
}

void CALLBACK TickTimer(HWND, UINT, UINT_PTR, DWORD) {
  try {
    g_application->Tick();
  } catch (...) {
    MessageBeep(MB_ICONHAND);  // the step is lost; the next tick tries again
  }
}

void InsertSystemMenuItem(HMENU menu, UINT id, const wchar_t* text) {
  MENUITEMINFOW item = {};
  item.cbSize = sizeof item;
  item.fMask = MIIM_STRING | MIIM_FTYPE | MIIM_ID | MIIM_STATE;
  item.fType = MFT_STRING;
  item.wID = id;
  item.dwTypeData = const_cast<wchar_t*>(text ? text : L"");
  InsertMenuItemW(menu, 0, TRUE, &item);
}

INT_PTR Dispatch(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  t_Application& app = *g_application;
  switch (message) {
    case WM_INITDIALOG:
      app.InitDialog(dialog);
      return TRUE;
    case WM_COMMAND:
      app.Command(LOWORD(wparam), HIWORD(wparam));
      return TRUE;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lparam);
      if (header->idFrom != IDC_LIST) return FALSE;
      const LRESULT result = app.ListNotify(header);
      return result != 0 ? Answer(dialog, result) : FALSE;
    }
    case WM_MOUSEMOVE:
      app.TrackReorder(lparam);
      return TRUE;
    case WM_LBUTTONUP:
      app.ReleaseReorder();
      return TRUE;
    case WM_CAPTURECHANGED:
      app.EndReorder();
      return TRUE;
    case WM_SYSCOMMAND:
      return app.SysCommand(wparam) ? TRUE : FALSE;
    case WM_NCHITTEST: {
      LRESULT result = 0;
      return app.HitTestBody(lparam, result) ? Answer(dialog, result) : FALSE;
    }
    case WM_CLOSE:
      app.ConfirmClose();
      return TRUE;
    case WM_QUERYENDSESSION:
      return app.QueryEndSession(lparam) ? TRUE : FALSE;
    case WM_ENDSESSION:
      app.EndSession(wparam != FALSE);
      return FALSE;
    case WM_DESTROY:
      app.Destroy();
      return FALSE;
    default:
      if (message != 0 && message == app.taskbar_button_created) {
        app.TaskbarButtonCreated();
        return TRUE;
      }
      return FALSE;
  }
}

}  // namespace

INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (g_application == nullptr) return FALSE;
  try {
    return Dispatch(dialog, message, wparam, lparam);
  } catch (...) {
    MessageBeep(MB_ICONHAND);  // the message is left to the dialog manager
    return FALSE;
  }
}

INT_PTR RunMainWindow(HINSTANCE instance) {
  return DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_MAIN), nullptr, MainDialogProc, 0);
}

void t_Application::InitDialog(HWND dialog) {
  window = dialog;
  list_view = GetDlgItem(dialog, IDC_LIST);
  add_button = GetDlgItem(dialog, IDC_ADD_VIDEO);
  after_combo = GetDlgItem(dialog, IDC_AFTER_COMBO);
  pause_button = GetDlgItem(dialog, IDC_PAUSE);
  drop_target->Register(dialog);
  if (windows7_or_later) taskbar.Create(dialog, taskbar_button_created);

  HINSTANCE module = GetModuleHandleW(nullptr);
  SendMessageW(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(LoadIconW(module, MAKEINTRESOURCEW(IDI_PROGRAM))));
  const int small = windows7_or_later ? MulDiv(16, screen_dpi, 96) : 16;
  SendMessageW(dialog, WM_SETICON, ICON_SMALL,
               reinterpret_cast<LPARAM>(LoadImageW(module, MAKEINTRESOURCEW(IDI_PROGRAM), IMAGE_ICON, small, small,
                                                   LR_DEFAULTCOLOR)));
  RefreshTitle();

  const int32_t step = MakePresetBoxes();
  StretchToPresets(PresetStretch(preset_boxes.size(), step));

  SetUpTaskList();

  const t_ComboBox combo{after_combo};
  for (uint32_t id : {text_id::kAfterDoNothing, text_id::kAfterPlaySound, text_id::kAfterSleep, text_id::kAfterLogOff,
                      text_id::kAfterShutDown})
    combo.AddString(ResourceText(id));
  combo.Select(0);

  AddSystemMenuItems();
  UpdateAddButton();
  if (any_preset_on) AddCommandLineSources();
  SetTimer(dialog, kTickTimer, kTickMilliseconds, TickTimer);
}

// The template is laid out for one preset; each further one adds a row.
void t_Application::StretchToPresets(int32_t extra) {
  if (extra == 0) return;
  RECT outer = {};
  GetWindowRect(window, &outer);
  SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top + extra,
               SWP_NOMOVE | kPositionFlags);
  for (int id : {IDC_LIST, IDC_PRESETS_GROUP}) {
    HWND control = GetDlgItem(window, id);
    const RECT rect = RectInParent(control, window);
    SetWindowPos(control, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top + extra,
                 SWP_NOMOVE | kPositionFlags);
  }
  for (int id : {IDC_ADD_VIDEO, IDC_PAUSE, IDC_AFTER_LABEL, IDC_AFTER_COMBO}) {
    HWND control = GetDlgItem(window, id);
    const RECT rect = RectInParent(control, window);
    SetWindowPos(control, nullptr, rect.left, rect.top + extra, 0, 0, SWP_NOSIZE | kPositionFlags);
  }
}

// Inserted at the top one by one, so the last inserted comes first:
// "Stay on top", "About Kivra Encoder", a separator, the system's entries.
void t_Application::AddSystemMenuItems() {
  HMENU menu = GetSystemMenu(window, FALSE);
  MENUITEMINFOW separator = {};
  separator.cbSize = sizeof separator;
  separator.fMask = MIIM_FTYPE;
  separator.fType = MFT_SEPARATOR;
  InsertMenuItemW(menu, 0, TRUE, &separator);
  InsertSystemMenuItem(menu, IDM_ABOUT, ResourceText(text_id::kAbout));
  InsertSystemMenuItem(menu, IDM_STAY_ON_TOP, ResourceText(text_id::kStayOnTop));
}

void t_Application::Command(uint32_t id, uint32_t code) {
  size_t preset = 0;
  if (id == IDC_ADD_VIDEO) {
    if (code == BN_CLICKED && !dragging) AddVideo();
  } else if (id == IDC_PAUSE) {
    if (code == BN_CLICKED || code == THBN_CLICKED) TogglePause();
  } else if (id >= IDM_PLAY_SOURCE && id <= IDM_REMOVE_ALL) {
    QueueCommand(id);  // from the task menu or the Delete key, whatever the code
  } else if (PresetBoxClicked(id, code, engine.Presets().size(), preset)) {
    PresetClicked(preset);
  }
  // IDOK, IDCANCEL (Escape) and every other id do nothing.
}

bool t_Application::SysCommand(WPARAM command) {
  if (command == IDM_STAY_ON_TOP) {
    stay_on_top = !stay_on_top;
    CheckMenuItem(GetSystemMenu(window, FALSE), IDM_STAY_ON_TOP,
                  MF_BYCOMMAND | (stay_on_top ? MF_CHECKED : MF_UNCHECKED));
    SetWindowPos(window, stay_on_top ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOSENDCHANGING);
    return true;
  }
  if (command == IDM_ABOUT) {
    ShowAbout();
    return true;
  }
  return false;
}

// The body of the window (not its controls, which answer for themselves)
// acts as its caption: the window can be dragged by any free margin.
// The point is the one the message carries (screen coordinates).
bool t_Application::HitTestBody(LPARAM point, LRESULT& result) {
  const POINT cursor = {GET_X_LPARAM(point), GET_Y_LPARAM(point)};
  RECT client = {};
  GetClientRect(window, &client);
  MapWindowPoints(window, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
  if (cursor.x < client.left || cursor.x > client.right || cursor.y < client.top || cursor.y > client.bottom)
    return false;
  result = HTCAPTION;
  return true;
}

// The button shows the pressed look while the queue is paused, whichever
// button (the window's or the taskbar's) made it so.
void t_Application::TogglePause() {
  engine.TogglePause();
  taskbar.UpdateThumbButton(engine.Paused());
  t_Button{pause_button}.SetChecked(engine.Paused());
  for (const uint64_t serial : engine.RunningSerials()) TaskChanged(serial);
  RefreshTitle();
  keep_awake.Follow(engine);
}

void t_Application::Destroy() {
  drop_target->Revoke();
  keep_awake.Withdraw();
}

void t_Application::Tick() {
  AddThumbButton();
  engine.SchedulerTick();
  keep_awake.Follow(engine);
}
