// SPDX-License-Identifier: GPL-2.0-or-later
// The main window built from its resources and driven by messages: the order
// of building, the preset boxes and their geometry, the system menu, keys,
// dragging by the body, closing and the end of a session, the about box, and
// a queue from the command line run to its end.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/resource_ids.h"
#include "pipeline/title.h"
#include "presets/selector.h"
#include "sys/paths.h"
#include "sys/text.h"
#include "sys/version.h"
#include "tests/app/window_fixture.h"
#include "tests/support/avi_builder.h"
#include "tests/support/temp_folder.h"

namespace {

using ke_test::t_Window;

// The rectangle comes back in the dialog's client coordinates, so controls of two windows standing
// at different places on the screen can be compared directly. MapWindowPoints takes the RECT as
// two points, its top left and bottom right corners, hence the count of 2.
RECT InDialog(HWND control, HWND dialog) {
  RECT rect = {};
  GetWindowRect(control, &rect);
  MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

int Height(const RECT& rect) { return rect.bottom - rect.top; }

// Separators count as positions here. An entry without text leaves the zeroed buffer alone and
// gives an empty string; a text longer than 255 characters is cut.
std::wstring MenuText(HMENU menu, UINT position) {
  wchar_t text[256] = {};
  GetMenuStringW(menu, position, text, 256, MF_BYPOSITION);
  return text;
}

// Tells which language the tests expect; it does not switch the window's language. An unset
// variable means English, and only the exact value "en" does besides: "en_US" would count as not
// English.
bool English() {
  const char* language = std::getenv("KE_EXPECT_LANGUAGE");
  return language == nullptr || std::string(language) == "en";
}

TEST(Window, IsBuiltWithTheBuiltInPresets) {
  if (!English()) GTEST_SKIP() << "English texts";
  t_Window w(ke_test::BuiltInPresets());
  ASSERT_NE(w.dialog, nullptr);
  EXPECT_EQ(w.Text(w.dialog), L"Kivra Encoder");
  EXPECT_EQ(w.ItemText(IDC_PRESETS_GROUP), L"Presets");
  EXPECT_EQ(w.ItemText(IDC_ADD_VIDEO), L"Add video...");
  EXPECT_EQ(w.ItemText(IDC_PAUSE), L"Pause");
  EXPECT_EQ(w.ItemText(IDC_AFTER_LABEL), L"After encoding");

  const wchar_t* names[] = {L"preview", L"standart", L"deluxe", L"express"};
  // The number of a box is IDC_FIRST_PRESET plus the preset's index, and preset_boxes uses the
  // same index, so a command's number leads straight to its preset. The first two built-in presets
  // start ticked, the other two do not.
  for (int i = 0; i < 4; ++i) {
    HWND box = w.Item(IDC_FIRST_PRESET + i);
    ASSERT_NE(box, nullptr) << i;
    EXPECT_EQ(w.Text(box), names[i]);
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), i < 2 ? BST_CHECKED : BST_UNCHECKED) << i;
    // The low four bits of a button's style hold its kind as one value, not as separate flags, so
    // they are masked out and compared whole.
    EXPECT_EQ(GetWindowLongW(box, GWL_STYLE) & 0xF, BS_AUTOCHECKBOX);
    EXPECT_EQ(w.app.preset_boxes[i], box);
  }
  // Four presets take the offsets 0 to 3; the number after them must belong to no control.
  EXPECT_EQ(w.Item(IDC_FIRST_PRESET + 4), nullptr);
  EXPECT_TRUE(IsWindowEnabled(w.Item(IDC_ADD_VIDEO)));

  HWND combo = w.Item(IDC_AFTER_COMBO);
  ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 5);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
  // The order matters as much as the words: the action after the queue is chosen by its index in
  // this list, for example 1 for the sound and 4 for shutting down.
  const wchar_t* choices[] = {L"Do nothing", L"Play sound", L"Sleep", L"Log off", L"Shut down"};
  for (int i = 0; i < 5; ++i) {
    wchar_t text[64] = {};
    SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(std::wstring(text), choices[i]);
  }

  const LONG list_style = GetWindowLongW(w.Item(IDC_LIST), GWL_STYLE);
  const LONG wanted = LVS_REPORT | LVS_SINGLESEL | LVS_NOSORTHEADER | WS_TABSTOP;
  // Comparing with the whole mask demands every one of the styles; a plain test for non-zero would
  // pass with a single one of them.
  EXPECT_EQ(list_style & wanted, wanted);
  // The list turns its border into the themed client edge.
  EXPECT_TRUE((list_style & WS_BORDER) || (GetWindowLongW(w.Item(IDC_LIST), GWL_EXSTYLE) & WS_EX_CLIENTEDGE));
  EXPECT_NE(SendMessageW(w.dialog, WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_NE(SendMessageW(w.dialog, WM_GETICON, ICON_SMALL, 0), 0);
  EXPECT_EQ(GetWindowLongW(w.dialog, GWL_STYLE) & (WS_MAXIMIZEBOX | WS_THICKFRAME), 0);

  // FALSE returns the window's own copy of the system menu, the one that carries the added
  // entries. TRUE would throw that copy away and restore the system's menu.
  HMENU menu = GetSystemMenu(w.dialog, FALSE);
  EXPECT_EQ(GetMenuItemID(menu, 0), static_cast<UINT>(IDM_STAY_ON_TOP));
  EXPECT_EQ(MenuText(menu, 0), L"Stay on top");
  EXPECT_EQ(GetMenuItemID(menu, 1), static_cast<UINT>(IDM_ABOUT));
  EXPECT_EQ(MenuText(menu, 1), L"About Kivra Encoder");
  EXPECT_TRUE(GetMenuState(menu, 2, MF_BYPOSITION) & MF_SEPARATOR);
  // Positions 0 to 2 are the two added entries and the separator, so a count above 3 shows that
  // the system's entries were kept.
  EXPECT_GT(GetMenuItemCount(menu), 3);  // the system's own entries follow
}

TEST(Window, AddVideoIsEnabledWhileAPresetIsTicked) {
  t_Window w(ke_test::BuiltInPresets());
  HWND add = w.Item(IDC_ADD_VIDEO);
  // BM_CLICK goes the way of a real click: the automatic box changes its own mark, then notifies
  // the dialog. Presets 0 and 1 start ticked, so the button must outlast the first click and go
  // grey with the second.
  SendMessageW(w.Item(IDC_FIRST_PRESET), BM_CLICK, 0, 0);
  EXPECT_FALSE(w.app.engine.Presets()[0].on);
  EXPECT_TRUE(IsWindowEnabled(add));
  SendMessageW(w.Item(IDC_FIRST_PRESET + 1), BM_CLICK, 0, 0);
  EXPECT_FALSE(w.app.engine.Presets()[1].on);
  EXPECT_FALSE(IsWindowEnabled(add));
  EXPECT_FALSE(w.app.any_preset_on);

  // A click notification from past the last box changes nothing.
  SendMessageW(w.dialog, WM_COMMAND, MAKEWPARAM(IDC_FIRST_PRESET + 4, BN_CLICKED), 0);
  EXPECT_FALSE(IsWindowEnabled(add));

  SendMessageW(w.Item(IDC_FIRST_PRESET + 3), BM_CLICK, 0, 0);
  EXPECT_TRUE(w.app.engine.Presets()[3].on);
  EXPECT_TRUE(IsWindowEnabled(add));
}

TEST(Window, NoTickedPresetDisablesAddAndDropsTheCommandLine) {
  ke_test::t_TempFolder temp;
  ke_test::WriteFile(temp / L"a.avi", ke_test::MakeAvi({}));
  // The path names a real clip and both presets are off, so the empty queue comes from the presets
  // and not from the file.
  t_Window w(ke_test::QuickPresets(2, false), {temp / L"a.avi"});
  EXPECT_FALSE(IsWindowEnabled(w.Item(IDC_ADD_VIDEO)));
  EXPECT_TRUE(w.app.engine.Tasks().empty());
  EXPECT_EQ(SendMessageW(w.Item(IDC_LIST), LVM_GETITEMCOUNT, 0, 0), 0);
}

// The sources the window's command line gives, started in `folder`.
std::vector<std::wstring> CommandLineSources(const std::wstring& folder, const std::wstring& arguments) {
  // The current folder belongs to the whole process, so it is noted here and put back below. Left
  // in a temporary folder, it would change what relative paths mean for later tests and keep that
  // folder from being deleted.
  wchar_t before[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, before);
  SetCurrentDirectoryW(folder.c_str());
  const std::wstring command_line = L"\"Kivra Encoder.exe\" " + arguments;
  // This has to run while `folder` is current, since relative arguments are completed with the
  // current folder. The quoted program name in front is the first argument and gives no source.
  const std::vector<std::wstring> paths = t_Application::CommandLinePaths(command_line.c_str());
  SetCurrentDirectoryW(before);
  // With one ticked preset each accepted source makes exactly one task, so the task list reads as
  // the list of sources. The paths are complete by now, so the restored current folder does not
  // matter.
  t_Engine engine(ke_test::QuickPresets(1, true));
  engine.EnqueuePaths(paths);
  std::vector<std::wstring> sources;
  for (const t_Task& task : engine.Tasks()) sources.push_back(task.source_path);
  return sources;
}

// Each path is judged by the name and folder rules as it was written: what the
// system's full path would drop (a trailing blank or dot) or resolve ("dir\."
// and "dir\..") stays, and only the starting folder is put before it.
TEST(Window, CommandLinePathsAreJudgedAsWritten) {
  // The files hold a single letter because queuing goes by names and folders; the contents are not
  // looked at here.
  ke_test::t_TempFolder temp;
  ke_test::MakeFolder(temp / L"dir");
  ke_test::WriteFile(temp / L"dir\\x.avi", "x");
  ke_test::WriteFile(temp / L"clip.avi", "c");
  using t_Sources = std::vector<std::wstring>;
  // An empty list means the argument was refused. Quotes keep the trailing blank of "clip.avi ",
  // so the name no longer ends in .avi; CLIP.AvI passes because case does not count, and keeps its
  // spelling. A folder is replaced by the clips found in it, so "dir" gives dir\x.avi.
  const struct {
    std::wstring arguments;
    t_Sources sources;
  } cases[] = {
      {L"clip.avi", {temp / L"clip.avi"}},
      {L"CLIP.AvI", {temp / L"CLIP.AvI"}},
      {L"\"clip.avi \"", {}},
      {L"clip.avi.", {}},
      {L"clip.avi.txt", {}},
      {L"dir", {temp / L"dir\\x.avi"}},
      {L"dir\\.", {}},
      {L"dir\\..", {}},
      {L"dir\\..\\clip.avi", {temp / L"dir\\..\\clip.avi"}},  // opened where the system resolves it
      {L"missing.avi", {temp / L"missing.avi"}},              // a task that fails later
      {L"\"" + temp.Path() + L"clip.avi\" dir", {temp / L"clip.avi", temp / L"dir\\x.avi"}},
  };
  for (const auto& c : cases) EXPECT_EQ(CommandLineSources(temp.Path(), c.arguments), c.sources) << c.arguments;

  // From the root of the starting folder's drive, on a share, and relative to
  // a drive's current folder: each kept as written.
  const std::wstring drive = temp.Path().substr(0, 2);
  // The expected paths below are built from the two characters of the drive, so a temporary folder
  // on a network share stops the test here.
  ASSERT_EQ(drive[1], L':');
  wchar_t before[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, before);
  SetCurrentDirectoryW(temp.Path().c_str());
  // "p" stands in the program's place. With a temporary folder on C:, "\clip.avi." gains only the
  // drive and becomes "C:\clip.avi.", the share path stays whole, and "C:clip.avi " gets the
  // drive's current folder while its blank stays. The result is read before the engine's name
  // rules, which would refuse such endings.
  const std::vector<std::wstring> rooted =
      t_Application::CommandLinePaths((L"p \\clip.avi. \\\\server\\share\\dir\\. \"" + drive + L"clip.avi \"").c_str());
  SetCurrentDirectoryW(before);
  EXPECT_EQ(rooted, (std::vector<std::wstring>{drive + L"\\clip.avi.", L"\\\\server\\share\\dir\\.",
                                               temp.Path() + L"clip.avi "}));
}

TEST(Window, GrowsOneRowStepPerPresetAfterTheFirst) {
  t_Window one(ke_test::QuickPresets(1, true));
  t_Window four(ke_test::QuickPresets(4, true));
  RECT box = {};
  GetWindowRect(one.Item(IDC_FIRST_PRESET), &box);
  // The step is worked out from the height of a box on the screen, so the test holds for any font
  // size or resolution.
  const int step = PresetRowStep(Height(box));
  ASSERT_GT(step, 0);
  EXPECT_EQ(one.Item(IDC_FIRST_PRESET + 1), nullptr);

  RECT one_rect = {}, four_rect = {};
  GetWindowRect(one.dialog, &one_rect);
  GetWindowRect(four.dialog, &four_rect);
  // Four presets are three more than one. With a step of 20 pixels, the window, the list and the
  // group would each be 60 pixels taller, while the width stays.
  EXPECT_EQ(Height(four_rect), Height(one_rect) + 3 * step);
  EXPECT_EQ(four_rect.right - four_rect.left, one_rect.right - one_rect.left);
  // These two stretch downwards and keep their top edge. The controls in the next loop keep their
  // size and move down by the same amount; if the two amounts differed, the boxes would run into
  // the controls below them.
  for (int id : {IDC_LIST, IDC_PRESETS_GROUP}) {
    const RECT a = InDialog(one.Item(id), one.dialog), b = InDialog(four.Item(id), four.dialog);
    EXPECT_EQ(Height(b), Height(a) + 3 * step) << id;
    EXPECT_EQ(b.top, a.top) << id;
  }
  for (int id : {IDC_ADD_VIDEO, IDC_PAUSE, IDC_AFTER_LABEL, IDC_AFTER_COMBO}) {
    const RECT a = InDialog(one.Item(id), one.dialog), b = InDialog(four.Item(id), four.dialog);
    EXPECT_EQ(b.top, a.top + 3 * step) << id;
    EXPECT_EQ(b.left, a.left) << id;
    EXPECT_EQ(Height(b), Height(a)) << id;
  }
  const RECT first = InDialog(four.Item(IDC_FIRST_PRESET), four.dialog);
  for (int i = 1; i < 4; ++i) {
    HWND box_i = four.Item(IDC_FIRST_PRESET + i);
    const RECT r = InDialog(box_i, four.dialog);
    EXPECT_EQ(r.top, first.top + i * step) << i;
    EXPECT_EQ(r.left, first.left) << i;
    EXPECT_EQ(Height(r), Height(first)) << i;
    // The font handles themselves are compared. A control that is never given a font answers
    // WM_GETFONT with null and draws in the system font, which would set it apart from the first
    // box.
    EXPECT_EQ(SendMessageW(box_i, WM_GETFONT, 0, 0), SendMessageW(four.Item(IDC_FIRST_PRESET), WM_GETFONT, 0, 0));
  }
}

// `found` carries the address of an HWND. Returning TRUE keeps the enumeration going, so with
// several tool tip windows the last one is kept, and with none the caller's null stays.
BOOL CALLBACK FindTips(HWND window, LPARAM found) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  if (std::wstring(name) == TOOLTIPS_CLASSW) *reinterpret_cast<HWND*>(found) = window;
  return TRUE;
}

TEST(Window, EachBoxCarriesItsHintAsATip) {
  t_Window w(ke_test::QuickPresets(3, true));
  HWND tips = nullptr;
  // A tool tip is a top-level window and not a child of the dialog, so GetDlgItem cannot find it;
  // the thread's windows are searched instead.
  EnumThreadWindows(GetCurrentThreadId(), FindTips, reinterpret_cast<LPARAM>(&tips));
  ASSERT_NE(tips, nullptr);
  EXPECT_EQ(SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0), 3);
  for (int i = 0; i < 3; ++i) {
    wchar_t text[80] = {};
    TOOLINFOW info = {};
    info.cbSize = sizeof info;
    info.hwnd = w.dialog;
    // A tip is looked up by its owner and its identifier together. Here the identifier is the
    // handle of the box, not its control number, and must match what the tip was registered with.
    info.uId = reinterpret_cast<UINT_PTR>(w.Item(IDC_FIRST_PRESET + i));
    info.lpszText = text;
    SendMessageW(tips, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(std::wstring(text), L"hint " + std::to_wstring(i + 1));
  }
}

// Hook procedures get no argument of the caller's, so the moves are collected in a global. Each
// WINDOWPOS is copied because the pointer in the message is good only while the message is
// handled.
std::vector<WINDOWPOS> g_moves;
LRESULT CALLBACK RecordMoves(int code, WPARAM wparam, LPARAM lparam) {
  const auto* message = reinterpret_cast<const CWPRETSTRUCT*>(lparam);
  if (code == HC_ACTION && message->message == WM_WINDOWPOSCHANGED)
    g_moves.push_back(*reinterpret_cast<const WINDOWPOS*>(message->lParam));
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

// Wine places a window that owns a tool tip just below the tip (which it
// moves to the top first) and leaves out WS_EX_TOPMOST; Windows sets it. The
// window counts as on top when it carries the style or lies right below a
// topmost window.
bool PlacedOnTop(HWND dialog) {
  // Without the style, the recorded moves decide, so g_moves must hold only the moves of the
  // toggle in question.
  if (GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST) return true;
  for (const WINDOWPOS& move : g_moves) {
    // With SWP_NOZORDER the system ignores hwndInsertAfter, so such a move says nothing about the
    // order. Special values such as HWND_TOP are no real windows: reading their style gives 0 and
    // they do not count.
    if (move.hwnd == dialog && !(move.flags & SWP_NOZORDER) &&
        (GetWindowLongW(move.hwndInsertAfter, GWL_EXSTYLE) & WS_EX_TOPMOST))
      return true;
  }
  return false;
}

TEST(Window, StayOnTopTogglesItsMarkAndTheTopmostState) {
  t_Window w(ke_test::QuickPresets(1, true));
  HMENU menu = GetSystemMenu(w.dialog, FALSE);
  for (bool on : {true, false}) {
    // Moves left over from switching on would make the second round, which expects the window not
    // to be on top, fail.
    g_moves.clear();
    // A null module is right for a hook procedure inside this process that watches only the
    // current thread. This kind of hook runs after the window has handled the message, so the move
    // is already final when it is recorded.
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROCRET, RecordMoves, nullptr, GetCurrentThreadId());
    SendMessageW(w.dialog, WM_SYSCOMMAND, IDM_STAY_ON_TOP, 0);
    UnhookWindowsHookEx(hook);
    EXPECT_EQ((GetMenuState(menu, IDM_STAY_ON_TOP, MF_BYCOMMAND) & MF_CHECKED) != 0, on);
    EXPECT_EQ(PlacedOnTop(w.dialog), on);
    EXPECT_EQ(w.app.stay_on_top, on);
  }
}

// Records the commands the dialog receives while keys go through the dialog
// manager.
std::vector<WPARAM> g_commands;
HWND g_commanded = nullptr;  // the window whose commands are recorded
LRESULT CALLBACK RecordCommands(int code, WPARAM wparam, LPARAM lparam) {
  const auto* message = reinterpret_cast<const CWPSTRUCT*>(lparam);
  // The file dialog opened by Enter runs on the same thread and receives commands of its own, its
  // cancelling among them. Comparing the window keeps them out of the count.
  if (code == HC_ACTION && message->message == WM_COMMAND && message->hwnd == g_commanded)
    g_commands.push_back(message->wParam);
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

TEST(Window, EnterPressesAddVideoAndEscapeDoesNotClose) {
  t_Window w(ke_test::QuickPresets(1, true));
  // The focus is on the list, which is no button, so Enter has to reach Add video as the dialog's
  // default button.
  SetFocus(w.Item(IDC_LIST));
  HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, RecordCommands, nullptr, GetCurrentThreadId());
  g_commands.clear();
  g_commanded = w.dialog;
  // Enter opens the file dialog, which is cancelled.
  const ke_test::t_SeenBox box = ke_test::AnswerBox(w.dialog, IDCANCEL, [&] {
    // The call for Enter returns only once the file dialog is closed, so Escape is handled
    // afterwards by the main window. The timer of AnswerBox closes that dialog; without it this
    // loop would hang.
    for (WPARAM key : {VK_RETURN, VK_ESCAPE}) {
      MSG message = {w.Item(IDC_LIST), WM_KEYDOWN, key, 0, 0, {}};
      IsDialogMessageW(w.dialog, &message);
    }
  });
  UnhookWindowsHookEx(hook);
  EXPECT_TRUE(box.shown);
  ASSERT_EQ(g_commands.size(), 2u);
  EXPECT_EQ(g_commands[0], MAKEWPARAM(IDC_ADD_VIDEO, BN_CLICKED));
  // Escape arrives as the command IDCANCEL. The dialog does receive it, so the window staying
  // visible is its own decision and not a lost key.
  EXPECT_EQ(LOWORD(g_commands[1]), IDCANCEL);
  EXPECT_TRUE(IsWindowVisible(w.dialog));
}

TEST(Window, TheBodyDragsTheWindow) {
  t_Window w(ke_test::QuickPresets(1, true));
  const RECT list = InDialog(w.Item(IDC_LIST), w.dialog);
  POINT margin = {list.right + 2, (list.top + list.bottom) / 2};  // between the list and the column
  ClientToScreen(w.dialog, &margin);
  // WM_NCHITTEST carries screen coordinates, hence the conversion above. Answering HTCAPTION makes
  // the system treat the point as the title bar, and dragging then needs no code of its own.
  EXPECT_EQ(SendMessageW(w.dialog, WM_NCHITTEST, 0, MAKELPARAM(margin.x, margin.y)), HTCAPTION);
  // ChildWindowFromPoint returns the parent itself where no child lies, which proves that the
  // point is bare dialog. It wants client coordinates, so the point is built anew instead of
  // reusing the converted `margin`.
  EXPECT_EQ(ChildWindowFromPoint(w.dialog, POINT{list.right + 2, (list.top + list.bottom) / 2}), w.dialog);
  RECT outer = {};
  GetWindowRect(w.dialog, &outer);
  // A point 50 pixels outside the window must not pass for its caption.
  EXPECT_NE(SendMessageW(w.dialog, WM_NCHITTEST, 0, MAKELPARAM(outer.right + 50, outer.bottom + 50)), HTCAPTION);
}

TEST(Window, ClosesWithoutAQuestionWhileNoTaskIsActive) {
  ke_test::t_TempFolder temp;
  ke_test::WriteFile(temp / L"a.avi", ke_test::MakeAvi({}));
  t_Window w(ke_test::QuickPresets(1, true), {temp / L"a.avi"});
  // Pausing comes before any message is pumped, so no timer tick can start the task while the box
  // is being waited for.
  w.app.engine.TogglePause();  // pending only: nothing active yet
  const ke_test::t_SeenBox box = ke_test::AnswerBox(w.dialog, IDNO, [&] {
    SendMessageW(w.dialog, WM_CLOSE, 0, 0);
    // The condition is never true, so this pumps for the full 300 ms and gives a late question
    // time to appear. It would be answered with No, and the window would stay visible.
    w.PumpUntil([] { return false; }, std::chrono::milliseconds(300));
  });
  EXPECT_FALSE(box.shown);
  EXPECT_FALSE(IsWindowVisible(w.dialog));  // EndDialog hides it
}

// Holds a window whose only task has its encoder running. `temp` is declared before `window`, so
// the window is destroyed first and lets go of the files before the folder is removed.
class ActiveTask : public ::testing::Test {
 protected:
  ActiveTask() {
    // Set before the window exists, because a child process gets its copy of the environment when
    // it starts. The destructor clears it again so that later tests run at normal speed.
    SetEnvironmentVariableW(L"KE_STANDIN_DELAY_MS", L"3000");  // the encoder runs long
    ke_test::WriteFile(temp / L"a.avi", ke_test::MakeAvi({}));
    window = std::make_unique<t_Window>(ke_test::QuickPresets(1, true), std::vector<std::wstring>{temp / L"a.avi"});
    // Until the encoder runs.
    window->PumpUntil([this] { return ke_test::FirstPipeline(window->app.engine).child.Exists(); },
                      std::chrono::seconds(20));
  }
  ~ActiveTask() override { SetEnvironmentVariableW(L"KE_STANDIN_DELAY_MS", nullptr); }
  std::wstring Workspace() const { return temp / L"TEMP Kivra Encoder"; }

  ke_test::t_TempFolder temp;
  std::unique_ptr<t_Window> window;
};

TEST_F(ActiveTask, CloseAsksAndNoKeepsTheTaskRunning) {
  t_Window& w = *window;
  // The fixture does not report when its 20 seconds run out, so the test first makes sure that
  // there is a running task to ask about.
  ASSERT_NE(ke_test::RunningTask(w.app.engine), nullptr);
  const ke_test::t_SeenBox no = ke_test::AnswerBox(w.dialog, IDNO, [&] { SendMessageW(w.dialog, WM_CLOSE, 0, 0); });
  ASSERT_TRUE(no.shown);
  EXPECT_EQ(no.caption, L"Kivra Encoder");
  if (English()) {
    EXPECT_NE(std::find(no.visible_texts.begin(), no.visible_texts.end(),
                        L"Do you want to cancel all unfinished tasks and close Kivra Encoder?"),
              no.visible_texts.end());
  }
  EXPECT_TRUE(IsWindowVisible(w.dialog));
  EXPECT_NE(ke_test::RunningTask(w.app.engine), nullptr);

  const ke_test::t_SeenBox yes = ke_test::AnswerBox(w.dialog, IDYES, [&] { SendMessageW(w.dialog, WM_CLOSE, 0, 0); });
  EXPECT_TRUE(yes.shown);
  EXPECT_FALSE(IsWindowVisible(w.dialog));
  // The tear-down stops the tool and removes the workspace.
  EXPECT_TRUE(mox::sys::PathExists(Workspace()));
  // Closing only hides the window; the workspace is still there just before. Destroying the
  // fixture's window object is what stops the encoder and clears the folder.
  window.reset();
  EXPECT_FALSE(mox::sys::PathExists(Workspace()));
}

TEST_F(ActiveTask, PauseHoldsTheQueueAndShowsInTheTitle) {
  t_Window& w = *window;
  HWND pause = w.Item(IDC_PAUSE);
  SendMessageW(pause, BM_CLICK, 0, 0);
  EXPECT_TRUE(w.app.engine.Paused());
  EXPECT_EQ(SendMessageW(pause, BM_GETCHECK, 0, 0), BST_CHECKED);
  ASSERT_NE(ke_test::RunningTask(w.app.engine), nullptr);
  EXPECT_EQ(ke_test::RunningTask(w.app.engine)->state, t_TaskState::Paused);
  // Only the end of the title is looked for, since the part before the bracket depends on how far
  // the task has come.
  EXPECT_NE(w.Text(w.dialog).find(English() ? L"] paused Kivra Encoder" : L"] пауза Kivra Encoder"), std::wstring::npos)
      << w.Text(w.dialog);
  // The taskbar's button gives the same command.
  SendMessageW(w.dialog, WM_COMMAND, MAKEWPARAM(IDC_PAUSE, 0x1800), 0);
  EXPECT_FALSE(w.app.engine.Paused());
  // This command came without a click on the box, so the box did not change its own mark; the
  // window had to bring it in line with the engine.
  EXPECT_EQ(SendMessageW(pause, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(ke_test::RunningTask(w.app.engine)->state, t_TaskState::Processing);
  EXPECT_EQ(w.Text(w.dialog).find(L"paused"), std::wstring::npos);
}

TEST_F(ActiveTask, TheSessionMayEndAndEndingClosesWithoutAQuestion) {
  t_Window& w = *window;
  ASSERT_NE(ke_test::RunningTask(w.app.engine), nullptr);
  const ke_test::t_SeenBox box = ke_test::AnswerBox(w.dialog, IDNO, [&] {
    const LPARAM critical = ENDSESSION_CLOSEAPP | ENDSESSION_CRITICAL;
    EXPECT_EQ(SendMessageW(w.dialog, WM_QUERYENDSESSION, 0, critical), TRUE);
    EXPECT_EQ(SendMessageW(w.dialog, WM_QUERYENDSESSION, 0, 0), TRUE);
    // FALSE means that the session goes on after all, for instance because another program
    // refused, so the window and its task must stay. Only TRUE closes it.
    SendMessageW(w.dialog, WM_ENDSESSION, FALSE, 0);
    EXPECT_TRUE(IsWindowVisible(w.dialog));
    SendMessageW(w.dialog, WM_ENDSESSION, TRUE, 0);
  });
  // Had a question been shown, it would have been answered with No; both checks together show that
  // the close neither asked nor was held up.
  EXPECT_FALSE(box.shown);
  EXPECT_FALSE(IsWindowVisible(w.dialog));
  window.reset();
  EXPECT_FALSE(mox::sys::PathExists(Workspace()));
}

TEST(Window, RunsTheCommandLineQueueToItsEnd) {
  ke_test::t_TempFolder temp;
  ke_test::MakeFolder(temp / L"more");
  ke_test::WriteFile(temp / L"first clip.avi", ke_test::MakeAvi({}));
  ke_test::WriteFile(temp / L"more\\second.AVI", ke_test::MakeAvi({}));
  ke_test::WriteFile(temp / L"more\\notes.txt", "not a clip");
  t_Window w(ke_test::QuickPresets(2, true), {temp / L"first clip.avi", temp / L"more"});
  // Two sources times two ticked presets make four tasks. The folder adds second.AVI despite its
  // capitals, and notes.txt adds nothing.
  ASSERT_EQ(w.app.engine.Tasks().size(), 4u);
  EXPECT_EQ(SendMessageW(w.Item(IDC_LIST), LVM_GETITEMCOUNT, 0, 0), 4);
  ASSERT_TRUE(w.PumpUntil([&] { return !w.app.engine.HasWork(); }, std::chrono::seconds(90)));
  for (const t_Task& task : w.app.engine.Tasks()) {
    EXPECT_EQ(task.state, t_TaskState::Done) << mox::sys::ToUtf8(ErrorText(task));
    EXPECT_TRUE(mox::sys::PathExists(task.result_path));
  }
  // A result lies beside its source and is named after it and the preset: "first clip" with q1
  // gives "first clip_q1.mp4". Each source folder has a workspace of its own, so both are checked
  // for removal.
  EXPECT_TRUE(mox::sys::PathExists(temp / L"first clip_q1.mp4"));
  EXPECT_TRUE(mox::sys::PathExists(temp / L"more\\second_q2.mp4"));
  EXPECT_FALSE(mox::sys::PathExists(temp / L"TEMP Kivra Encoder"));
  EXPECT_FALSE(mox::sys::PathExists(temp / L"more\\TEMP Kivra Encoder"));
  EXPECT_EQ(w.Text(w.dialog), L"Kivra Encoder");
}

// The bar after each text keeps a search from matching across the end of one control's text and
// the start of the next.
std::wstring Joined(const std::vector<std::wstring>& texts) {
  std::wstring all;
  for (const std::wstring& text : texts) all += text + L"|";
  return all;
}

TEST(Window, AboutBoxShowsItsTextsWithTheCreditsCollapsed) {
  if (!English()) GTEST_SKIP() << "English texts";
  t_Window w(ke_test::QuickPresets(1, true));
  // The version flag chooses between this dialog and the plain message box, so the checks for
  // collapsed credits below make sense only when it is set.
  ASSERT_TRUE(w.app.windows7_or_later);  // Wine reports 6.1
  const ke_test::t_SeenBox box =
      ke_test::AnswerBox(w.dialog, IDOK, [&] { SendMessageW(w.dialog, WM_SYSCOMMAND, IDM_ABOUT, 0); });
  ASSERT_TRUE(box.shown);
  EXPECT_EQ(box.caption, L"About Kivra Encoder");
  const std::wstring visible = Joined(box.visible_texts);
#ifdef _WIN64
  EXPECT_NE(visible.find(L"Kivra Encoder x64 v" KE_VERSION_TEXT L" (" KE_RELEASE_DATE L")"), std::wstring::npos)
      << visible;
#else
  EXPECT_NE(visible.find(L"Kivra Encoder x86 v" KE_VERSION_TEXT L" (" KE_RELEASE_DATE L")"), std::wstring::npos)
      << visible;
#endif
  EXPECT_NE(visible.find(L"Developed by"), std::wstring::npos) << visible;
  EXPECT_NE(visible.find(L"Show credits"), std::wstring::npos) << visible;
  EXPECT_NE(visible.find(L"Kivra Encoder homepage"), std::wstring::npos) << visible;
  EXPECT_EQ(visible.find(L"utilizes"), std::wstring::npos) << visible;  // collapsed
  // The first credit names the tools this build carries.
  const std::wstring hidden = Joined(box.hidden_texts);
  EXPECT_NE(hidden.find(L"\u2606 This build carries " KE_TOOLS_CREDIT L"\n"), std::wstring::npos) << hidden;
  EXPECT_NE(hidden.find(L"\u2606 This software utilizes x264"), std::wstring::npos) << hidden;
  EXPECT_TRUE(IsWindowVisible(w.dialog));
}

// A packager's build credits its tools in their order, the encoder first, in
// the five lines of the about box and nothing more; a build over the own
// tool set names the tool set first.
TEST(Window, AboutCreditsListTheToolsInTheirOrder) {
  std::vector<std::wstring> lines;
  const std::wstring packaged = AboutCredits(false, L"the packager's own tools");
  // Splits at line breaks. For "a\nb", of size 3, it takes "a", moves to 2, takes "b" up to the
  // clamped end 3, and leaves with start at 4. The "<=" lets a trailing break yield one more,
  // empty line, which the count of five would catch.
  for (size_t start = 0; start <= packaged.size();) {
    const size_t end = std::min(packaged.find(L'\n', start), packaged.size());
    lines.push_back(packaged.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_EQ(lines.size(), 5u) << packaged;
  // rfind with position 0 can match only at the very beginning, so a result of 0 means "starts
  // with".
  EXPECT_EQ(lines[0].rfind(L"\u2606 This software utilizes x264 (", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], L"\u2606 This software utilizes Nero AAC by Nero AG");
  EXPECT_EQ(lines[2], L"\u2606 This software utilizes makeAVIS by ffdshow project");
  EXPECT_EQ(lines[3], L"\u2606 This software utilizes mp4Box by GPAC project");
  EXPECT_EQ(lines[4].rfind(L"\u2606 This software uses icon based on", 0), 0u) << lines[4];
  // With true, the second argument becomes an extra line in front and x264 moves to the second
  // line.
  const std::wstring own = AboutCredits(true, L"the tool set 1.0");
  EXPECT_EQ(own.rfind(L"\u2606 This build carries the tool set 1.0\n\u2606 This software utilizes x264", 0), 0u) << own;
}

TEST(Window, AboutBoxIsAMessageBoxBeforeWindows7) {
  t_Window w(ke_test::QuickPresets(1, true));
  // Changing the flag on a finished window is enough, because it is read when the about command
  // arrives.
  w.app.windows7_or_later = false;
  const ke_test::t_SeenBox box =
      ke_test::AnswerBox(w.dialog, IDOK, [&] { SendMessageW(w.dialog, WM_SYSCOMMAND, IDM_ABOUT, 0); });
  ASSERT_TRUE(box.shown);
  const std::wstring visible = Joined(box.visible_texts);
  // The message box shows everything as one text, so these searches can run across line breaks and
  // also fix the order of the parts. Nothing is collapsed here: the credits are visible at once.
  EXPECT_NE(visible.find(L"v" KE_VERSION_TEXT L" (" KE_RELEASE_DATE L")\nDeveloped by"), std::wstring::npos) << visible;
  EXPECT_NE(visible.find(L")\n\n\u2606 This build carries " KE_TOOLS_CREDIT L"\n\u2606 This software utilizes x264"),
            std::wstring::npos)
      << visible;
  EXPECT_NE(visible.find(L"\u2606 This software uses icon based on"), std::wstring::npos) << visible;
}

// Pop-ups 1 and 2 (done, failed) offer "Remove this and subsequent" only in
// the Russian menu; pop-up 0 offers it in both.
TEST(Window, TaskMenuFollowsTheLanguage) {
  // The menu is loaded from the test program's own resources, where the system picks the language,
  // so no window is needed.
  HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_TASK_MENU));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(GetMenuItemCount(menu), 4);
  const bool russian = !English();
  const bool offered[] = {true, russian, russian, false};
  for (int i = 0; i < 4; ++i) {
    wchar_t text[64] = {};
    // GetMenuStringW returns the length of the text, and 0 when the pop-up has no such command, so
    // the length also tells whether the entry is there.
    const bool has = GetMenuStringW(GetSubMenu(menu, i), IDM_REMOVE_SUBSEQUENT, text, 64, MF_BYCOMMAND) > 0;
    EXPECT_EQ(has, offered[i]) << i;
    if (has) {
      EXPECT_EQ(std::wstring(text), russian ? L"Убрать это и полседующие" : L"Remove this and subsequent");
    }
  }
  // A loaded menu that is attached to no window is not freed by the system along with one, so the
  // test does it.
  DestroyMenu(menu);
}

TEST(WindowInRussian, ShowsTheRussianTemplateAndMenu) {
  // The opposite of the skip in the English tests: one run of the program covers one language, and
  // the other takes a second run.
  if (English()) GTEST_SKIP() << "run with LC_ALL=ru_RU.UTF-8";
  t_Window w(ke_test::BuiltInPresets());
  EXPECT_EQ(w.ItemText(IDC_PRESETS_GROUP), L"Режимы");
  EXPECT_EQ(w.ItemText(IDC_ADD_VIDEO), L"Добавить клип...");
  EXPECT_EQ(w.ItemText(IDC_PAUSE), L"Пауза");
  EXPECT_EQ(w.ItemText(IDC_AFTER_LABEL), L"После кодирования");
  // The program's name is the title in both languages, unlike the texts around it.
  EXPECT_EQ(w.Text(w.dialog), L"Kivra Encoder");
  HMENU menu = GetSystemMenu(w.dialog, FALSE);
  EXPECT_EQ(MenuText(menu, 0), L"Поверх всех окон");
  EXPECT_EQ(MenuText(menu, 1), L"О Kivra Encoder");
  wchar_t first[64] = {};
  SendMessageW(w.Item(IDC_AFTER_COMBO), CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first));
  EXPECT_EQ(std::wstring(first), L"Ничего не делать");
}

}  // namespace
