// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/app/window_fixture.h"

#include <commctrl.h>
#include <ole2.h>

#include "app/resource_ids.h"
#include "tests/support/preset_maker.h"

namespace ke_test {

namespace {

// The entry's set-up, once for the test program.
const bool g_initialised = [] {
  // This runs while the program's globals are initialised, so OLE and the control classes are
  // ready before a test creates the dialog.
  OleInitialize(nullptr);
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  return true;
}();

std::wstring WindowText(HWND window) {
  wchar_t text[1024] = {};
  GetWindowTextW(window, text, 1024);
  return text;
}

struct t_BoxWatch {
  HWND owner;
  WPARAM answer;
  t_SeenBox seen;
  bool done = false;
};
t_BoxWatch* g_watch = nullptr;

// Boxes are recorded text by text. EnumChildWindows also walks grandchildren, and a child under a
// hidden parent counts as hidden. Children without text are left out of both lists.
BOOL CALLBACK CollectChild(HWND child, LPARAM) {
  std::wstring text = WindowText(child);
  if (text.empty()) return TRUE;
  (IsWindowVisible(child) ? g_watch->seen.visible_texts : g_watch->seen.hidden_texts).push_back(text);
  return TRUE;
}

// A match is a visible window of the dialog class owned by the watched window. TRUE goes on to the
// next window, FALSE ends the search.
BOOL CALLBACK FindBox(HWND window, LPARAM) {
  if (window == g_watch->owner || GetWindow(window, GW_OWNER) != g_watch->owner || !IsWindowVisible(window))
    return TRUE;
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  if (std::wstring(name) != L"#32770") return TRUE;
  // Everything is recorded before the answer goes out, because the answer ends the box and its
  // children with it.
  g_watch->seen.shown = true;
  g_watch->seen.caption = WindowText(window);
  EnumChildWindows(window, CollectChild, 0);
  // A task dialog closes by its button; a message box by its command.
  PostMessageW(window, WM_COMMAND, g_watch->answer, 0);
  SendMessageW(window, TDM_CLICK_BUTTON, g_watch->answer, 0);
  g_watch->done = true;
  return FALSE;
}

void CALLBACK WatchTimer(HWND, UINT, UINT_PTR, DWORD) {
  // `done` limits each watch to one answered box, so later ticks leave any further box alone.
  if (g_watch != nullptr && !g_watch->done) EnumThreadWindows(GetCurrentThreadId(), FindBox, 0);
}

}  // namespace

t_Window::t_Window(std::vector<t_Preset> presets, std::vector<std::wstring> paths)
    : app(std::move(presets), std::move(paths)) {
  ke_test::FirstPipeline(app.engine).reset_wait = std::chrono::milliseconds(0);
  dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_MAIN), nullptr, MainDialogProc, 0);
}

t_Window::~t_Window() {
  // EndDialog only hides a modeless dialog, so a closed window still has to be destroyed here. The
  // body runs before the members go, so `app` outlives the dialog.
  if (IsWindow(dialog)) DestroyWindow(dialog);
}

std::wstring t_Window::Text(HWND window) const { return WindowText(window); }

bool t_Window::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // The wait ends on a new message or after 20 ms, so a condition that changes without a message
    // is still noticed.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return done();
}

std::vector<t_Preset> BuiltInPresets() { return t_Application::ConfiguredPresets(); }

std::vector<t_Preset> QuickPresets(size_t count, bool on) {
  std::vector<t_Preset> presets;
  for (size_t i = 0; i < count; ++i) {
    presets.push_back(MakePreset(L"quick " + std::to_wstring(i + 1))
                          .Hint(L"hint " + std::to_wstring(i + 1))
                          .Suffix(L"_q" + std::to_wstring(i + 1))
                          .Video(L" --preset fast")
                          .On(on));
  }
  return presets;
}

t_SeenBox AnswerBox(HWND owner, WPARAM answer, const std::function<void()>& action) {
  t_BoxWatch watch{owner, answer, {}};
  g_watch = &watch;
  // A timer without a window posts to the thread's queue, so the modal box's own loop dispatches
  // its ticks while `action` is blocked. An action that neither opens a box nor pumps messages
  // gets no tick.
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, WatchTimer);
  action();
  KillTimer(nullptr, timer);
  // The watch lives on this stack frame, so the pointer is cleared before it goes. There is one
  // pointer, so calls must not be nested.
  g_watch = nullptr;
  return watch.seen;
}

}  // namespace ke_test
