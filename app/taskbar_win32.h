// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's taskbar button: the active task's progress, the paused
// colour, and one thumbnail button that pauses and resumes the queue. Every
// call goes through the system's taskbar list; without one nothing is shown
// and nothing else changes.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <shobjidl.h>

#include <functional>

#include "notify/taskbar_state.h"
#include "sys/com_ptr_win32.h"
#include "sys/handle_win32.h"

class t_Engine;

struct t_ImageListTraits {
  using t_Value = HIMAGELIST;
  static t_Value Invalid() noexcept { return nullptr; }
  static void Close(t_Value value) noexcept { ImageList_Destroy(value); }
};

class t_Taskbar {
 public:
  t_Taskbar() = default;
  t_Taskbar(const t_Taskbar&) = delete;
  t_Taskbar& operator=(const t_Taskbar&) = delete;
  ~t_Taskbar();

  // The system's taskbar list for `window`; stays unused when it cannot be had.
  // The window is let hear the taskbar's `button_created` message even when
  // it runs with more rights than the taskbar.
  void Create(HWND window, UINT button_created);
  // Another taskbar list in its place (tests record the calls with one).
  void Use(HWND window, mox::sys::t_ComPtr<ITaskbarList3> list);
  bool InUse() const { return static_cast<bool>(list_); }

  // Once in the life of the process: the button's two pictures, sized for
  // the screen's resolution, and the button itself.
  void AddThumbButton(int dots_per_inch, bool paused);
  // The taskbar made the window's button: when the window is first shown, and
  // again after the taskbar itself restarted (which forgets the thumbnail
  // button, the progress and the list made for the old taskbar). A new list
  // is set up, the button added again with the picture of the pause state,
  // and the progress sent again. A button that could not be added at the
  // first tick is added here as well.
  void ButtonCreated(int dots_per_inch, const t_Engine& engine);
  // The button's picture for the queue's new pause state.
  void UpdateThumbButton(bool paused);
  // The progress and state after the queue's title was refreshed.
  void Refresh(const t_Engine& engine);
  // The queue ran dry: no progress remains on the button.
  void QueueEnded();

  t_TaskbarProgress progress;
  bool thumb_button_pending = true;
  // Makes a taskbar list, set up (HrInit) here; the system's by default,
  // tests give a recording one. Empty when none can be had.
  std::function<mox::sys::t_ComPtr<ITaskbarList3>()> make_list;

 private:
  void Apply(const t_TaskbarUpdate& update);

  HWND window_ = nullptr;
  // The button's pictures, kept while the list may use them: declared before
  // the list, so that they go after it.
  mox::sys::t_ScopedHandle<t_ImageListTraits> images_;
  mox::sys::t_ComPtr<ITaskbarList3> list_;
};
