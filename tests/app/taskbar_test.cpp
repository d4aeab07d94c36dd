// SPDX-License-Identifier: GPL-2.0-or-later
// The taskbar button and the after-queue action of the real main window. The
// system's taskbar list does nothing under Wine, so the window is given a
// recording one; the power and log-off calls are recorded, never made.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <shobjidl.h>

#include <memory>
#include <string>
#include <vector>

#include "app/after_queue_win32.h"
#include "app/resource_ids.h"
#include "tests/app/window_fixture.h"

namespace {

using ke_test::t_Window;

// One call the window made on its taskbar list.
struct t_Call {
  std::wstring what;  // "init", "value", "state", "images", "add", "update"
  ULONGLONG number = 0;  // the value, the state flag, the picture index or the image size
  bool operator==(const t_Call& other) const { return what == other.what && number == other.number; }
};
void PrintTo(const t_Call& call, std::ostream* out) {
  *out << std::string(call.what.begin(), call.what.end()) << " " << call.number;
}

class t_RecordingTaskbar final : public ITaskbarList3 {
 public:
  explicit t_RecordingTaskbar(HWND window) : window_(window) {}
  std::vector<t_Call> calls;
  std::vector<THUMBBUTTON> buttons;  // every button added or updated
  int images_in_list = 0;
  bool wrong_window = false;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
  ULONG STDMETHODCALLTYPE Release() override { return --count_; }  // lives on the test's stack
  HRESULT STDMETHODCALLTYPE HrInit() override {
    calls.push_back({L"init", 0});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddTab(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DeleteTab(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ActivateTab(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND, BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetProgressValue(HWND window, ULONGLONG done, ULONGLONG total) override {
    Check(window);
    calls.push_back({L"value", total == 100 ? done : 1000 + total});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetProgressState(HWND window, TBPFLAG flag) override {
    Check(window);
    calls.push_back({L"state", static_cast<ULONGLONG>(flag)});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RegisterTab(HWND, HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE UnregisterTab(HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetTabOrder(HWND, HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetTabActive(HWND, HWND, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ThumbBarAddButtons(HWND window, UINT count, LPTHUMBBUTTON added) override {
    return Buttons(L"add", window, count, added);
  }
  HRESULT STDMETHODCALLTYPE ThumbBarUpdateButtons(HWND window, UINT count, LPTHUMBBUTTON changed) override {
    return Buttons(L"update", window, count, changed);
  }
  HRESULT STDMETHODCALLTYPE ThumbBarSetImageList(HWND window, HIMAGELIST list) override {
    Check(window);
    int width = 0, height = 0;
    ImageList_GetIconSize(list, &width, &height);
    images_in_list = ImageList_GetImageCount(list);
    calls.push_back({L"images", static_cast<ULONGLONG>(width == height ? width : -1)});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetOverlayIcon(HWND, HICON, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetThumbnailTooltip(HWND, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetThumbnailClip(HWND, RECT*) override { return S_OK; }

 private:
  void Check(HWND window) { wrong_window |= window != window_; }
  HRESULT Buttons(const wchar_t* what, HWND window, UINT count, LPTHUMBBUTTON given) {
    Check(window);
    for (UINT i = 0; i < count; ++i) {
      buttons.push_back(given[i]);
      calls.push_back({what, given[i].iBitmap});
    }
    return S_OK;
  }
  HWND window_;
  ULONG count_ = 1;
};

const ULONGLONG kNoProgress = TBPF_NOPROGRESS, kNormal = TBPF_NORMAL, kPaused = TBPF_PAUSED;

// A window whose taskbar calls are recorded, with one task per path whose
// stage never ends unless the test says so.
struct t_TaskbarWindow {
  explicit t_TaskbarWindow(size_t sources = 1) : w(ke_test::QuickPresets(1, true)), taskbar(w.dialog) {
    w.app.taskbar.Use(w.dialog, mox::sys::t_ComPtr<ITaskbarList3>(&taskbar));
    taskbar.AddRef();  // the reference the window's owner takes over
    ke_test::FirstPipeline(w.app.engine).SetFirstStage([this](t_Pipeline& p) {
      p.ActiveTask()->state = t_TaskState::Processing;
      p.ActiveTask()->progress = next_progress;
      if (finish) p.Complete();
    });
    std::vector<std::wstring> paths;
    for (size_t i = 0; i < sources; ++i) paths.push_back(L"C:\\clips\\c" + std::to_wstring(i) + L".avi");
    w.app.EnqueuePaths(paths);
  }
  ~t_TaskbarWindow() { w.app.taskbar.Use(w.dialog, mox::sys::t_ComPtr<ITaskbarList3>()); }
  void Ticks(int count) {
    for (int i = 0; i < count; ++i) w.app.Tick();
  }
  std::vector<t_Call> Take() { return std::exchange(taskbar.calls, {}); }

  t_Window w;
  t_RecordingTaskbar taskbar;
  uint8_t next_progress = 0;
  bool finish = false;
};

TEST(Taskbar, ProgressFollowsTheActiveTaskAndThePauseThenGoesOnceAtTheEnd) {
  t_TaskbarWindow t;
  t.Ticks(1);  // the button is added; the task is picked
  EXPECT_EQ(t.Take(), (std::vector<t_Call>{{L"images", 16}, {L"add", 1}}));
  EXPECT_EQ(t.taskbar.images_in_list, 2);
  t.next_progress = 12;
  t.Ticks(1);
  t.next_progress = 40;
  t.Ticks(1);
  EXPECT_EQ(t.Take(), (std::vector<t_Call>{{L"value", 12}, {L"value", 40}}));

  // The taskbar's button is a click on the Pause box: picture, state, box.
  SendMessageW(t.w.dialog, WM_COMMAND, MAKEWPARAM(IDC_PAUSE, THBN_CLICKED), 0);
  EXPECT_TRUE(t.w.app.engine.Paused());
  EXPECT_EQ(SendMessageW(t.w.Item(IDC_PAUSE), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(t.Take(), (std::vector<t_Call>{{L"update", 0}, {L"value", 40}, {L"state", kPaused}}));
  t.Ticks(3);  // a paused queue does nothing
  EXPECT_TRUE(t.Take().empty());
  SendMessageW(t.w.dialog, WM_COMMAND, MAKEWPARAM(IDC_PAUSE, BN_CLICKED), 0);
  EXPECT_FALSE(t.w.app.engine.Paused());
  EXPECT_EQ(SendMessageW(t.w.Item(IDC_PAUSE), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(t.Take(), (std::vector<t_Call>{{L"update", 1}, {L"value", 40}, {L"state", kNormal}}));

  t.finish = true;
  t.Ticks(1);  // the last task ends: the progress goes at this refresh...
  EXPECT_EQ(t.Take(), (std::vector<t_Call>{{L"state", kNoProgress}}));
  t.Ticks(3);  // ...and not again when the action runs
  EXPECT_TRUE(t.Take().empty());
  EXPECT_FALSE(t.w.app.engine.QueueStarted());
  for (const THUMBBUTTON& button : t.taskbar.buttons) {
    EXPECT_EQ(button.iId, static_cast<UINT>(IDC_PAUSE));
    EXPECT_EQ(button.dwMask, THB_BITMAP | THB_FLAGS);
    EXPECT_EQ(button.dwFlags, THBF_ENABLED);
    EXPECT_EQ(button.szTip[0], L'\0');
  }
  EXPECT_FALSE(t.taskbar.wrong_window);
}

TEST(Taskbar, APauseWithoutActiveTaskSetsNoStateAndTheButtonIsAddedOnce) {
  t_TaskbarWindow t(0);
  SendMessageW(t.w.dialog, WM_COMMAND, MAKEWPARAM(IDC_PAUSE, THBN_CLICKED), 0);
  EXPECT_EQ(t.Take(), (std::vector<t_Call>{{L"update", 0}}));
  t.Ticks(2);  // added with the picture of the state it is added in
  EXPECT_EQ(t.Take(), (std::vector<t_Call>{{L"images", 16}, {L"add", 0}}));
  SendMessageW(t.w.dialog, WM_COMMAND, MAKEWPARAM(IDC_PAUSE, THBN_CLICKED), 0);
  EXPECT_EQ(t.Take(), (std::vector<t_Call>{{L"update", 1}}));
  t.Ticks(2);
  EXPECT_TRUE(t.Take().empty());
}

TEST(Taskbar, TheButtonsPicturesFollowTheScreensResolution) {
  const struct {
    int dpi;
    ULONGLONG size;
  } cases[] = {{96, 16}, {120, 20}, {144, 24}, {192, 24}};
  for (const auto& c : cases) {
    t_TaskbarWindow t(0);
    t.w.app.screen_dpi = c.dpi;
    t.Ticks(1);
    const std::vector<t_Call> calls = t.Take();
    ASSERT_FALSE(calls.empty()) << c.dpi;
    EXPECT_EQ(calls[0], (t_Call{L"images", c.size})) << c.dpi;
    EXPECT_EQ(t.taskbar.images_in_list, 2) << c.dpi;  // the strip cut into its two pictures
  }
}

// The taskbar (re)made the window's button: `list` is the list the window
// gets for it.
void ButtonCreated(t_TaskbarWindow& t, t_RecordingTaskbar* list) {
  t.w.app.taskbar.make_list = [list] {
    if (list == nullptr) return mox::sys::t_ComPtr<ITaskbarList3>();
    list->AddRef();
    return mox::sys::t_ComPtr<ITaskbarList3>(list);
  };
  SendMessageW(t.w.dialog, RegisterWindowMessageW(L"TaskbarButtonCreated"), 0, 0);
}

TEST(Taskbar, AfterTheTaskbarRestartsANewListGetsTheButtonInItsStateAndTheProgress) {
  t_TaskbarWindow t;
  t.Ticks(1);
  t.next_progress = 30;
  t.Ticks(1);
  SendMessageW(t.w.dialog, WM_COMMAND, MAKEWPARAM(IDC_PAUSE, BN_CLICKED), 0);
  t.Take();

  t_RecordingTaskbar restarted(t.w.dialog);
  ButtonCreated(t, &restarted);
  EXPECT_EQ(restarted.calls, (std::vector<t_Call>{
                                 {L"init", 0}, {L"images", 16}, {L"add", 0}, {L"value", 30}, {L"state", kPaused}}));
  EXPECT_EQ(restarted.images_in_list, 2);
  EXPECT_TRUE(t.Take().empty());  // the old taskbar's list is used no more
  restarted.calls.clear();
  SendMessageW(t.w.dialog, WM_COMMAND, MAKEWPARAM(IDC_PAUSE, BN_CLICKED), 0);
  t.next_progress = 31;
  t.Ticks(1);
  EXPECT_EQ(restarted.calls,
            (std::vector<t_Call>{{L"update", 1}, {L"value", 30}, {L"state", kNormal}, {L"value", 31}}));
  EXPECT_FALSE(restarted.wrong_window);
  t.w.app.taskbar.Use(t.w.dialog, mox::sys::t_ComPtr<ITaskbarList3>());
  t.w.app.taskbar.make_list = nullptr;
}

TEST(Taskbar, AButtonMissingAtTheFirstTickComesWithTheMessageAndAnIdleQueueSendsNoProgress) {
  t_TaskbarWindow t(0);
  t.w.app.taskbar.Use(t.w.dialog, mox::sys::t_ComPtr<ITaskbarList3>());  // no list at the first tick
  t.Ticks(2);
  ButtonCreated(t, nullptr);  // still none: nothing happens, nothing breaks
  t_RecordingTaskbar later(t.w.dialog);
  ButtonCreated(t, &later);
  EXPECT_EQ(later.calls, (std::vector<t_Call>{{L"init", 0}, {L"images", 16}, {L"add", 1}}));
  t.Ticks(2);  // and the tick does not add it a second time
  EXPECT_EQ(later.calls.size(), 3u);
  t.w.app.taskbar.Use(t.w.dialog, mox::sys::t_ComPtr<ITaskbarList3>());
  t.w.app.taskbar.make_list = nullptr;
}

TEST(Taskbar, BeforeWindows7NoCallIsMade) {
  t_TaskbarWindow t;
  t.w.app.windows7_or_later = false;
  t.w.app.taskbar.Use(t.w.dialog, mox::sys::t_ComPtr<ITaskbarList3>());  // as the window builds it there
  t.Ticks(3);
  SendMessageW(t.w.dialog, WM_COMMAND, MAKEWPARAM(IDC_PAUSE, THBN_CLICKED), 0);
  EXPECT_TRUE(t.w.app.engine.Paused());
  EXPECT_TRUE(t.Take().empty());
  t_RecordingTaskbar offered(t.w.dialog);
  ButtonCreated(t, &offered);
  EXPECT_TRUE(offered.calls.empty());
  t.w.app.taskbar.make_list = nullptr;
}

// Records the system's actions instead of making them; the sound is played
// for real (there is no sound device under Wine, so it fails there).
class t_RecordedActions : public t_WindowsActions {
 public:
  explicit t_RecordedActions(std::vector<std::wstring>& calls) : calls_(calls) {}
  bool PlayDoneSound() override {
    played = t_WindowsActions::PlayDoneSound();
    calls_.push_back(L"sound");
    return played;
  }
  void InformationBeep() override { calls_.push_back(L"beep"); }
  void SuspendComputer() override { calls_.push_back(L"sleep"); }
  void LogOffUser() override { calls_.push_back(L"log off"); }
  void PowerOff() override { calls_.push_back(L"power off"); }
  bool played = false;

 private:
  std::vector<std::wstring>& calls_;
};

TEST(AfterQueue, EachChoiceOfTheListRunsOnceWhenTheQueueRunsDry) {
  const std::vector<std::wstring> expected[] = {{}, {L"sound"}, {L"sleep"}, {L"log off"}, {L"power off"}};
  for (int index = 0; index < 5; ++index) {
    t_TaskbarWindow t;
    std::vector<std::wstring> calls;
    auto actions = std::make_unique<t_RecordedActions>(calls);
    t_RecordedActions& recorded = *actions;
    t.w.app.system_actions = std::move(actions);
    t.finish = true;
    t.Ticks(2);  // picked, finished
    SendMessageW(t.w.Item(IDC_AFTER_COMBO), CB_SETCURSEL, index, 0);  // chosen while it ran
    EXPECT_TRUE(calls.empty()) << index;
    t.Ticks(5);
    std::vector<std::wstring> wanted = expected[index];
    if (index == 1 && !recorded.played) wanted.push_back(L"beep");
    EXPECT_EQ(calls, wanted) << index;
    EXPECT_EQ(t.w.Text(t.w.dialog), L"Kivra Encoder") << index;
  }
}

TEST(AfterQueue, TheSoundFailsUnderWineAndTheBeepStandsIn) {
  t_TaskbarWindow t;
  std::vector<std::wstring> calls;
  auto actions = std::make_unique<t_RecordedActions>(calls);
  t_RecordedActions& recorded = *actions;
  t.w.app.system_actions = std::move(actions);
  SendMessageW(t.w.Item(IDC_AFTER_COMBO), CB_SETCURSEL, 1, 0);
  t.finish = true;
  t.Ticks(3);
  EXPECT_FALSE(recorded.played);
  EXPECT_EQ(calls, (std::vector<std::wstring>{L"sound", L"beep"}));
}

TEST(AfterQueue, NotForAnEmptyStartNorAfterTheLastRunningTaskWasRemoved) {
  {
    t_TaskbarWindow t(0);
    std::vector<std::wstring> calls;
    t.w.app.system_actions = std::make_unique<t_RecordedActions>(calls);
    SendMessageW(t.w.Item(IDC_AFTER_COMBO), CB_SETCURSEL, 4, 0);
    t.Ticks(5);
    EXPECT_TRUE(calls.empty());
  }
  t_TaskbarWindow t;
  std::vector<std::wstring> calls;
  t.w.app.system_actions = std::make_unique<t_RecordedActions>(calls);
  SendMessageW(t.w.Item(IDC_AFTER_COMBO), CB_SETCURSEL, 4, 0);
  t.Ticks(3);
  ASSERT_NE(ke_test::RunningTask(t.w.app.engine), nullptr);
  t.w.app.engine.Remove({t.w.app.engine.Tasks()[0].serial});
  t.Ticks(5);
  EXPECT_TRUE(calls.empty());
}

// Writes "on" and "off" for each awake request the window makes.
class t_RecordedAwake final : public t_AwakeRequest {
 public:
  explicit t_RecordedAwake(std::vector<std::wstring>& log) : log_(log) {}
  void Require(bool required) override { log_.push_back(required ? L"on" : L"off"); }

 private:
  std::vector<std::wstring>& log_;
};

using t_Log = std::vector<std::wstring>;

// Notes whether the computer was still kept awake when "Sleep" ran.
class t_SleepRecorded final : public t_RecordedActions {
 public:
  t_SleepRecorded(std::vector<std::wstring>& calls, const t_KeepAwake& awake)
      : t_RecordedActions(calls), awake_(awake) {}
  void SuspendComputer() override {
    awake_when_sleeping = awake_.Required();
    t_RecordedActions::SuspendComputer();
  }
  bool awake_when_sleeping = true;

 private:
  const t_KeepAwake& awake_;
};

TEST(KeepAwake, TheWindowAsksWhileTheQueueRunsAndNotWhilePausedOrDry) {
  t_TaskbarWindow t(2);
  t_Log log;
  t.w.app.keep_awake.Use(std::make_unique<t_RecordedAwake>(log));
  std::vector<std::wstring> actions;
  auto sleep = std::make_unique<t_SleepRecorded>(actions, t.w.app.keep_awake);
  const t_SleepRecorded& recorded = *sleep;
  t.w.app.system_actions = std::move(sleep);
  SendMessageW(t.w.Item(IDC_AFTER_COMBO), CB_SETCURSEL, 2, 0);  // "Sleep"

  t.Ticks(2);  // picked and running
  EXPECT_EQ(log, (t_Log{L"on"}));
  SendMessageW(t.w.dialog, WM_COMMAND, MAKEWPARAM(IDC_PAUSE, THBN_CLICKED), 0);
  t.Ticks(2);
  SendMessageW(t.w.dialog, WM_COMMAND, MAKEWPARAM(IDC_PAUSE, BN_CLICKED), 0);
  EXPECT_EQ(log, (t_Log{L"on", L"off", L"on"}));
  t.finish = true;
  t.Ticks(8);  // both tasks end; nothing withdrawn between them
  EXPECT_EQ(log, (t_Log{L"on", L"off", L"on", L"off"}));
  // The after-queue action still acts, on a computer no longer kept awake.
  EXPECT_EQ(actions, (std::vector<std::wstring>{L"sleep"}));
  EXPECT_FALSE(recorded.awake_when_sleeping);
  DestroyWindow(t.w.dialog);  // already withdrawn: nothing more
  EXPECT_EQ(log, (t_Log{L"on", L"off", L"on", L"off"}));
}

TEST(KeepAwake, ClosingTheWindowWhileATaskRunsWithdrawsTheRequest) {
  t_TaskbarWindow t(1);
  t_Log log;
  t.w.app.keep_awake.Use(std::make_unique<t_RecordedAwake>(log));
  t.Ticks(2);
  ASSERT_TRUE(t.w.app.engine.AnyRunning());
  DestroyWindow(t.w.dialog);
  EXPECT_EQ(log, (t_Log{L"on", L"off"}));
}

}  // namespace
