// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/taskbar_win32.h"

#include "app/application.h"
#include "app/resource_ids.h"
#include "app/resource_map.h"
#include "pipeline/engine.h"

using mox::sys::t_ComPtr;

namespace {

// A bitmap, deleted by its owner.
struct t_BitmapTraits {
  using t_Value = HBITMAP;
  static t_Value Invalid() noexcept { return nullptr; }
  static void Close(t_Value value) noexcept { DeleteObject(value); }
};

THUMBBUTTON PauseButton(bool paused) {
  THUMBBUTTON button = {};
  button.dwMask = THB_BITMAP | THB_FLAGS;
  button.iId = IDC_PAUSE;  // a click arrives as the Pause box's command
  button.iBitmap = static_cast<UINT>(ThumbPicture(paused));
  button.dwFlags = THBF_ENABLED;
  return button;
}

TBPFLAG Flag(t_ProgressState state) {
  switch (state) {
    case t_ProgressState::kNormal:
      return TBPF_NORMAL;
    case t_ProgressState::kPaused:
      return TBPF_PAUSED;
    case t_ProgressState::kNone:
      break;
  }
  return TBPF_NOPROGRESS;
}

t_ComPtr<ITaskbarList3> SystemTaskbarList() {
  t_ComPtr<ITaskbarList3> list;
  if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                              list.ReceiveVoid())))
    return {};
  return list;
}

// A window of higher integrity than the taskbar does not get its messages
// unless it lets them in; the call exists from Windows 7 on.
void AllowMessage(HWND window, UINT message) {
  using t_Filter = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);
  const auto filter = reinterpret_cast<t_Filter>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "ChangeWindowMessageFilterEx")));
  if (filter != nullptr && message != 0) filter(window, message, 1 /* MSGFLT_ALLOW */, nullptr);
}

}  // namespace

// The list goes before the pictures it may still refer to.
t_Taskbar::~t_Taskbar() { list_ = t_ComPtr<ITaskbarList3>(); }

namespace {

// A new list, set up for use; empty when it cannot be had or set up.
t_ComPtr<ITaskbarList3> MakeList(const std::function<t_ComPtr<ITaskbarList3>()>& make_list) {
  t_ComPtr<ITaskbarList3> list = make_list ? make_list() : SystemTaskbarList();
  if (list && FAILED(list->HrInit())) return {};
  return list;
}

}  // namespace

void t_Taskbar::Create(HWND window, UINT button_created) {
  AllowMessage(window, button_created);
  window_ = window;
  Use(window, MakeList(make_list));
}

void t_Taskbar::ButtonCreated(int dots_per_inch, const t_Engine& engine) {
  // The old list goes first: it belonged to the taskbar that is gone.
  list_ = t_ComPtr<ITaskbarList3>();
  list_ = MakeList(make_list);
  if (!InUse()) return;
  thumb_button_pending = true;
  AddThumbButton(dots_per_inch, engine.Paused());
  // The new taskbar shows nothing yet: what the queue shows is sent afresh.
  progress = t_TaskbarProgress();
  Refresh(engine);
}

void t_Taskbar::Use(HWND window, t_ComPtr<ITaskbarList3> list) {
  window_ = window;
  list_ = std::move(list);
}

void t_Taskbar::AddThumbButton(int dots_per_inch, bool paused) {
  if (!InUse() || !thumb_button_pending) return;
  thumb_button_pending = false;
  const int size = ThumbImageSize(dots_per_inch);
  images_.Reset(ImageList_Create(size, size, ILC_COLOR32, 2, 0));
  if (!images_) return;
  // The strip of two square pictures is cut into its two images.
  const mox::sys::t_ScopedHandle<t_BitmapTraits> strip(static_cast<HBITMAP>(
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(ThumbStripBitmap(size)), IMAGE_BITMAP, 2 * size, size,
                 LR_DEFAULTCOLOR)));
  if (strip) ImageList_Add(images_.Get(), strip.Get(), nullptr);
  list_->ThumbBarSetImageList(window_, images_.Get());
  // The picture of the queue's state now: a pause made before the button
  // existed shows as well.
  THUMBBUTTON button = PauseButton(paused);
  list_->ThumbBarAddButtons(window_, 1, &button);
}

void t_Taskbar::UpdateThumbButton(bool paused) {
  if (!InUse()) return;
  THUMBBUTTON button = PauseButton(paused);
  list_->ThumbBarUpdateButtons(window_, 1, &button);
}

void t_Taskbar::Refresh(const t_Engine& engine) { Apply(progress.Refresh(engine)); }

void t_Taskbar::QueueEnded() { Apply(progress.QueueEnded()); }

void t_Taskbar::Apply(const t_TaskbarUpdate& update) {
  if (!InUse()) return;
  if (update.value) list_->SetProgressValue(window_, *update.value, 100);
  if (update.state) list_->SetProgressState(window_, Flag(*update.state));
}

// Called at the start of every tick; acts at the first one only, when the
// window is visible.
void t_Application::AddThumbButton() {
  if (windows7_or_later) taskbar.AddThumbButton(screen_dpi, engine.Paused());
}

void t_Application::TaskbarButtonCreated() {
  if (windows7_or_later) taskbar.ButtonCreated(screen_dpi, engine);
}
