// SPDX-License-Identifier: GPL-2.0-or-later
// The task list of the real main window, driven by messages: its columns,
// texts, tints and hints, the task menu by state, the removals with their
// questions while the queue runs on, pausing, retrying and a reorder drag.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "app/resource_ids.h"
#include "pipeline/title.h"
#include "tests/app/window_fixture.h"
#include "tests/support/avi_builder.h"
#include "tests/support/temp_folder.h"
#include "sys/paths.h"
#include "texts/texts.h"

namespace {

using ke_test::t_Window;

// An unset KE_EXPECT_LANGUAGE counts as English. Any value other than exactly "en" makes this
// false, and the checks of literal English texts are then skipped.
bool English() {
  const char* language = std::getenv("KE_EXPECT_LANGUAGE");
  return language == nullptr || std::string(language) == "en";
}

// The list's own column indexes, not the places on screen: the number has index 1 but is shown
// leftmost.
enum { kFile = 0, kNumber = 1, kStatus = 2 };

// Reads the text by asking the list, so a test sees what a user would. The buffer takes 511
// characters and the terminator.
std::wstring Cell(HWND list, int row, int column) {
  wchar_t text[512] = {};
  LVITEMW item = {};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = 512;
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return text;
}

// One column of every row, joined by "|".
std::wstring Column(HWND list, int column) {
  std::wstring all;
  const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  // The separator goes before every row but the first, so rows "a" and "b" give "a|b" and an empty
  // list gives an empty string.
  for (int row = 0; row < rows; ++row) all += (row ? L"|" : L"") + Cell(list, row, column);
  return all;
}

// Changes only the two bits named in stateMask. Commands and keys sent afterwards act on the row
// selected here, so this comes before them.
void Select(HWND list, int row) {
  LVITEMW item = {};
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  item.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// A notification from the list, as the list sends it; the dialog's answer.
template <typename T>
LRESULT Notify(HWND dialog, T& notification, UINT code) {
  // T must begin with an NMHDR, as the common control notification structures do, because the cast
  // reinterprets its first bytes. The caller's own object is passed on, so whatever the handler
  // writes into it can be read back afterwards.
  auto& header = reinterpret_cast<NMHDR&>(notification);
  header.hwndFrom = GetDlgItem(dialog, IDC_LIST);
  header.idFrom = IDC_LIST;
  header.code = code;
  return SendMessageW(dialog, WM_NOTIFY, IDC_LIST, reinterpret_cast<LPARAM>(&notification));
}

// Sends the notification a key press would cause, not keyboard input, so the test needs no focus.
// The key names no row; the handler goes by the selection.
void PressKey(HWND dialog, WORD key) {
  NMLVKEYDOWN down = {};
  down.wVKey = key;
  Notify(dialog, down, LVN_KEYDOWN);
}

// A window over clips that need not exist, one task per clip, the queue
// held so that nothing starts; the task states are set by the test.
std::unique_ptr<t_Window> HeldQueue(const std::string& states) {
  // The clips are named by position: "DEP" yields C:\clips\a.avi, b.avi and c.avi. Names() relies
  // on this form.
  std::vector<std::wstring> paths;
  for (size_t i = 0; i < states.size(); ++i) paths.push_back(L"C:\\clips\\" + std::wstring(1, L'a' + i) + L".avi");
  auto w = std::make_unique<t_Window>(ke_test::QuickPresets(1, true), paths);
  // This is a toggle, so it is called exactly once on the fresh engine. A second call would let
  // the queue run on clips that do not exist.
  w->app.engine.TogglePause();
  for (size_t i = 0; i < states.size(); ++i) {
    // 'D' makes a task done and 'E' a failed one; any other letter leaves it as it was queued,
    // which the tests spell 'P'.
    if (states[i] == 'D') ke_test::SetTask(w->app.engine, i, t_TaskState::Done, 0);
    if (states[i] == 'E') ke_test::SetTask(w->app.engine, i, t_TaskState::Error, 0);
  }
  return w;
}

// The queue's order as one letter per task. "C:\clips\" is nine characters long, so the character
// at index 9 is the clip's letter; this works only for the paths HeldQueue makes.
std::wstring Names(const t_Window& w) {
  std::wstring names;
  for (const t_Task& task : w.app.engine.Tasks()) names += task.source_path.substr(9, 1);
  return names;
}

// The number and status columns take fixed shares of the client width, rounded down, and the file
// column gets the rest less a scroll bar. A width of 400 and a bar of 17 give 36, 128 and 219.
TEST(TaskList, ColumnsFillTheListAndShowNumberFirst) {
  t_Window w(ke_test::QuickPresets(2, true));
  HWND list = w.Item(IDC_LIST);
  RECT client = {};
  GetClientRect(list, &client);
  const int width = client.right;
  int widths[3];
  for (int i = 0; i < 3; ++i) widths[i] = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, i, 0));
  EXPECT_EQ(widths[kNumber], width * 9 / 100);
  EXPECT_EQ(widths[kStatus], width * 32 / 100);
  EXPECT_EQ(widths[0] + widths[1] + widths[2] + GetSystemMetrics(SM_CXVSCROLL), width);
  int order[3] = {};
  SendMessageW(list, LVM_GETCOLUMNORDERARRAY, 3, reinterpret_cast<LPARAM>(order));
  // Each entry is the index of the column shown at that place: number, then file, then status.
  EXPECT_EQ(std::vector<int>(order, order + 3), (std::vector<int>{1, 0, 2}));
  // In the list's own order; the file column is shown second.
  const uint32_t headers[3] = {text_id::kFileHeader, text_id::kNumberHeader, text_id::kStatusHeader};
  for (int i = 0; i < 3; ++i) {
    wchar_t text[64] = {};
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT;
    column.pszText = text;
    column.cchTextMax = 64;
    SendMessageW(list, LVM_GETCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    EXPECT_STREQ(text, ResourceText(headers[i])) << i;
  }
  // Only the wanted bits are compared, so further extended styles do not fail the test.
  const DWORD wanted = LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP | LVS_EX_LABELTIP | LVS_EX_DOUBLEBUFFER;
  EXPECT_EQ(SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & wanted, wanted);
  HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  EXPECT_TRUE(GetWindowLongW(header, GWL_STYLE) & HDS_NOSIZING);
}

TEST(TaskList, RowsShowTheirTasksAndRenumberAfterRemovals) {
  auto w = HeldQueue("DEPPPP");
  HWND list = w->Item(IDC_LIST);
  EXPECT_EQ(Column(list, kNumber), L"1|2|3|4|5|6");
  EXPECT_EQ(Column(list, kFile), L"a_q1|b_q1|c_q1|d_q1|e_q1|f_q1");
  if (English()) {
    // Written straight into the task with no refresh, so the next read of the column must ask for
    // the current value. A failed task shows how far it got, while a done one shows no percentage.
    ke_test::TaskToSet(w->app.engine, 1).progress = 12;
    EXPECT_EQ(Column(list, kStatus), L"done|error ( 12% )|pending|pending|pending|pending");
  }
  // Rows count from 0, so this is clip d, which is pending.
  Select(list, 3);
  PressKey(w->dialog, VK_DELETE);  // a pending task goes without a question
  EXPECT_EQ(Names(*w), L"abcef");
  EXPECT_EQ(Column(list, kNumber), L"1|2|3|4|5");
  EXPECT_EQ(Column(list, kFile), L"a_q1|b_q1|c_q1|e_q1|f_q1");

  // Done and failed tasks both count as finished: a and b go, and the pending ones stay.
  SendMessageW(w->dialog, WM_COMMAND, IDM_REMOVE_FINISHED, 0);
  EXPECT_EQ(Names(*w), L"cef");
  EXPECT_EQ(Column(list, kNumber), L"1|2|3");

  // Row 1 is now e. The command takes the selected row as well as those after it, so only c
  // remains.
  Select(list, 1);
  SendMessageW(w->dialog, WM_COMMAND, IDM_REMOVE_SUBSEQUENT, 0);
  EXPECT_EQ(Names(*w), L"c");
  EXPECT_EQ(Column(list, kFile), L"c_q1");

  // Clearing asks; No keeps everything.
  const auto no = ke_test::AnswerBox(w->dialog, IDNO, [&] { SendMessageW(w->dialog, WM_COMMAND, IDM_REMOVE_ALL, 0); });
  ASSERT_TRUE(no.shown);
  if (English()) {
    EXPECT_NE(std::find(no.visible_texts.begin(), no.visible_texts.end(), L"Do you want to clear task queue?"),
              no.visible_texts.end());
  }
  EXPECT_EQ(Names(*w), L"c");
  const auto yes = ke_test::AnswerBox(w->dialog, IDYES, [&] { SendMessageW(w->dialog, WM_COMMAND, IDM_REMOVE_ALL, 0); });
  EXPECT_TRUE(yes.shown);
  EXPECT_TRUE(w->app.engine.Tasks().empty());
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);
  // With nothing left, nothing is asked.
  const auto none = ke_test::AnswerBox(w->dialog, IDYES, [&] {
    // The condition never holds, so the pump below runs its full 150 ms and a box that opened late
    // would still be caught.
    SendMessageW(w->dialog, WM_COMMAND, IDM_REMOVE_ALL, 0);
    w->PumpUntil([] { return false; }, std::chrono::milliseconds(150));
  });
  EXPECT_FALSE(none.shown);
}

// Each removal refreshes the title, whose "[n/N]" counts the queue.
TEST(TaskList, TheTitleFollowsARemoval) {
  // No tool runs here: task 0 is only marked as the running one, which gives the title its "1" in
  // "[1/5]".
  auto w = HeldQueue("PPPPD");
  ke_test::SetRunning(w->app.engine, 0);
  ke_test::SetTask(w->app.engine, 0, t_TaskState::Processing, 40);
  // The states were set past the window, so the title is refreshed by hand this once. Below, the
  // removals have to do it themselves.
  w->app.RefreshTitle();
  EXPECT_NE(w->Text(w->dialog).find(L"[1/5]"), std::wstring::npos);
  // The rows are those left by the step before. Removing row 3 (d) leaves a, b, c, e; row 3 is
  // then e, the done one; row 1 with its followers takes b and c. The running task stays first
  // throughout, so only the total falls.
  const struct {
    int row;
    std::function<void()> remove;
    const wchar_t* place;
  } removals[] = {
      {3, [&] { PressKey(w->dialog, VK_DELETE); }, L"[1/4]"},
      {3, [&] { SendMessageW(w->dialog, WM_COMMAND, IDM_REMOVE, 0); }, L"[1/3]"},
      {1, [&] { SendMessageW(w->dialog, WM_COMMAND, IDM_REMOVE_SUBSEQUENT, 0); }, L"[1/1]"},
  };
  for (const auto& removal : removals) {
    Select(w->Item(IDC_LIST), removal.row);
    removal.remove();
    // Comparing with a freshly built title catches one that was not refreshed; the literal place
    // below catches a count that is wrong in both.
    EXPECT_EQ(w->Text(w->dialog), QueueTitle(w->app.engine)) << removal.place;
    EXPECT_NE(w->Text(w->dialog).find(removal.place), std::wstring::npos) << removal.place;
  }
}

TEST(TaskList, CommandsWithoutATaskRowDoNothing) {
  auto w = HeldQueue("DP");
  HWND list = w->Item(IDC_LIST);
  // Each of these needs a row. Without a selection none may fall back on some other row, which
  // would show as a changed queue.
  for (UINT id : {IDM_RETRY, IDM_REMOVE, IDM_REMOVE_SUBSEQUENT, IDM_PLAY_SOURCE, IDM_OPEN_FOLDER})
    SendMessageW(w->dialog, WM_COMMAND, id, 0);  // nothing selected
  EXPECT_EQ(Names(*w), L"ab");
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);

  Select(list, 0);
  // Retry on a done task keeps it and appends a new pending task for the same clip, hence "aba".
  SendMessageW(w->dialog, WM_COMMAND, IDM_RETRY, 0);
  ASSERT_EQ(Names(*w), L"aba");
  EXPECT_EQ(w->app.engine.Tasks()[0].state, t_TaskState::Done);
  EXPECT_EQ(w->app.engine.Tasks()[2].state, t_TaskState::Pending);
  EXPECT_EQ(Column(list, kNumber), L"1|2|3");
}

// Plays the stages of custom drawing in the order a list sends them. The answer to the first stage
// is what makes a list ask about its items, and the answer to an item what makes it ask about the
// cells.
TEST(TaskList, TintsEveryOtherRow) {
  auto w = HeldQueue("PPP");
  NMLVCUSTOMDRAW draw = {};
  draw.nmcd.dwDrawStage = CDDS_PREPAINT;
  EXPECT_EQ(Notify(w->dialog, draw, NM_CUSTOMDRAW), CDRF_NOTIFYITEMDRAW);
  for (DWORD row : {0u, 1u, 2u}) {
    draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
    draw.nmcd.dwItemSpec = row;
    // A colour that is neither tint, so a handler that leaves the field alone fails. Rows 0 and 2
    // must come back white and row 1 grey.
    draw.clrTextBk = RGB(1, 2, 3);
    EXPECT_EQ(Notify(w->dialog, draw, NM_CUSTOMDRAW), CDRF_NOTIFYSUBITEMDRAW);
    EXPECT_EQ(draw.clrTextBk, row % 2 ? RGB(240, 240, 240) : RGB(255, 255, 255)) << row;
  }
  draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
  EXPECT_EQ(Notify(w->dialog, draw, NM_CUSTOMDRAW), CDRF_SKIPPOSTPAINT);
}

// Wine's list asks for neither the empty-list hint nor the tips: the
// handlers are called with the notifications themselves.
TEST(TaskList, EmptyHintAndTipsAreCutToTheirBuffers) {
  auto w = HeldQueue("P");
  NMLVEMPTYMARKUP markup = {};
  // The hint is given although the queue holds a task: the handler answers the notification and
  // leaves it to the list to ask only when empty.
  EXPECT_EQ(Notify(w->dialog, markup, LVN_GETEMPTYMARKUP), TRUE);
  EXPECT_EQ(markup.dwFlags, static_cast<DWORD>(EMF_CENTERED));
  EXPECT_STREQ(markup.szMarkup, ResourceText(text_id::kEmptyListHint));
  if (English()) {
    EXPECT_STREQ(markup.szMarkup, L"Select encoding preset(s),\ndrop video files here\n or click to browse for them.");
  }
  wchar_t tip[64];
  NMLVGETINFOTIPW request = {};
  request.pszText = tip;
  request.cchTextMax = 64;
  request.iItem = 0;
  EXPECT_EQ(Notify(w->dialog, request, LVN_GETINFOTIPW), 1);
  EXPECT_EQ(std::wstring(tip), std::wstring(ResourceText(text_id::kSourceLabel)) + L"\"C:\\clips\\a.avi\"");
  // Room for five characters includes the terminator, so four characters of the label remain.
  request.cchTextMax = 5;
  Notify(w->dialog, request, LVN_GETINFOTIPW);
  EXPECT_EQ(std::wstring(tip), std::wstring(ResourceText(text_id::kSourceLabel)).substr(0, 4));
  // A row past the queue gets nothing written.
  tip[0] = L'x';
  // The queue has one task, so index 1 is the first past its end. The 'x' must survive, which
  // shows the buffer was not touched.
  request.iItem = 1;
  Notify(w->dialog, request, LVN_GETINFOTIPW);
  EXPECT_EQ(tip[0], L'x');
}

// The pop-up the menu shows, read when it opens; the menu is then closed.
std::vector<UINT> g_popup_items;
// Kept apart from the item list so that a menu without commands can be told from no menu.
bool g_popup_shown = false;
// This kind of hook sees a message before the window it is sent to does, so the items recorded are
// those the menu had before any handling of WM_INITMENUPOPUP.
LRESULT CALLBACK RecordPopup(int code, WPARAM wparam, LPARAM lparam) {
  const auto* message = reinterpret_cast<const CWPSTRUCT*>(lparam);
  if (code == HC_ACTION && message->message == WM_INITMENUPOPUP) {
    g_popup_shown = true;
    HMENU menu = reinterpret_cast<HMENU>(message->wParam);
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      const UINT id = GetMenuItemID(menu, i);
      // Separators have the id 0 and are left out, which also keeps {0} free to mean that no menu
      // was shown.
      if (id != 0) g_popup_items.push_back(id);
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}
// An open menu runs its own message loop, which still dispatches timers. Without this call the
// code that opened the menu would not return.
void CALLBACK CloseMenu(HWND, UINT, UINT_PTR, DWORD) { EndMenu(); }

// The items of the pop-up that `open` shows, {0} when it shows none.
std::vector<UINT> PopupShownBy(const std::function<void()>& open) {
  g_popup_items.clear();
  g_popup_shown = false;
  // The hook covers this thread alone, where the window lives. It and the timer must be set before
  // open(), which blocks for as long as the menu is up.
  HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, RecordPopup, nullptr, GetCurrentThreadId());
  const UINT_PTR timer = SetTimer(nullptr, 0, 100, CloseMenu);
  open();
  // A timer without a window gets its id from SetTimer, and that id is needed to stop it. Left
  // running, it would end menus opened later.
  KillTimer(nullptr, timer);
  UnhookWindowsHookEx(hook);
  if (!g_popup_shown) return {0};
  return g_popup_items;
}

// The row travels in the notification, so no selection is needed; -1 stands for a click beside the
// rows.
std::vector<UINT> PopupFor(t_Window& w, int row) {
  return PopupShownBy([&] {
    NMITEMACTIVATE click = {};
    click.iItem = row;
    Notify(w.dialog, click, NM_RCLICK);
  });
}

TEST(TaskMenu, PopupFollowsTheRowsStateAndTheLanguage) {
  auto w = HeldQueue("DEP");
  // Every run that is not English is treated as Russian here.
  const bool ru = !English();
  std::vector<UINT> done = {IDM_PLAY_SOURCE, IDM_PLAY_RESULT, IDM_OPEN_FOLDER, IDM_RETRY, IDM_REMOVE,
                            IDM_REMOVE_FINISHED};
  std::vector<UINT> failed = {IDM_PLAY_SOURCE, IDM_OPEN_FOLDER, IDM_RETRY, IDM_REMOVE, IDM_REMOVE_FINISHED};
  for (auto* items : {&done, &failed}) {
    // For done and failed tasks this command is expected only in the Russian menu; for a pending
    // task, below, it is expected in both.
    if (ru) items->push_back(IDM_REMOVE_SUBSEQUENT);
    items->push_back(IDM_REMOVE_ALL);
  }
  EXPECT_EQ(PopupFor(*w, 0), done);
  EXPECT_EQ(PopupFor(*w, 1), failed);
  EXPECT_EQ(PopupFor(*w, 2), (std::vector<UINT>{IDM_PLAY_SOURCE, IDM_OPEN_FOLDER, IDM_REMOVE, IDM_REMOVE_FINISHED,
                                                IDM_REMOVE_SUBSEQUENT, IDM_REMOVE_ALL}));
  // Neither -1 nor 7 names a task of the three, so only the commands for the whole queue are left.
  EXPECT_EQ(PopupFor(*w, -1), (std::vector<UINT>{IDM_REMOVE_FINISHED, IDM_REMOVE_ALL}));
  EXPECT_EQ(PopupFor(*w, 7), (std::vector<UINT>{IDM_REMOVE_FINISHED, IDM_REMOVE_ALL}));
  // The menu key opens the selected row's menu, and none without a selection.
  EXPECT_EQ(PopupShownBy([&] { PressKey(w->dialog, VK_APPS); }), std::vector<UINT>{0});
  Select(w->Item(IDC_LIST), 1);
  EXPECT_EQ(PopupShownBy([&] { PressKey(w->dialog, VK_APPS); }), failed);
  auto empty = HeldQueue("");
  EXPECT_EQ(PopupFor(*empty, -1), std::vector<UINT>{0});  // no menu at all
}

TEST(Reorder, ADragMovesAPendingTaskAmongThePending) {
  auto w = HeldQueue("DPPPPPP");
  HWND list = w->Item(IDC_LIST);
  // The list reads from `left` which rectangle is wanted before it fills the structure. The point
  // is then mapped to the dialog, because the dialog holds the capture and receives the mouse
  // messages.
  auto centre_of = [&](int row) {
    RECT bounds = {};
    bounds.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&bounds));
    POINT point = {(bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2};
    MapWindowPoints(list, w->dialog, &point, 1);
    return MAKELPARAM(point.x, point.y);
  };
  // Gives the row of the drop target, -1 when the row under the cursor is no target, or -2 when no
  // drag began.
  auto drag = [&](int from, int over) {
    NMLISTVIEW begin = {};
    begin.iItem = from;
    Notify(w->dialog, begin, LVN_BEGINDRAG);
    if (!w->app.dragging) return -2;
    EXPECT_EQ(GetCapture(), w->dialog);
    SendMessageW(w->dialog, WM_MOUSEMOVE, MK_LBUTTON, centre_of(over));
    // drag_onto holds a task's id, with 0 for none. It is read and turned into a row before the
    // button comes up, while the queue still has its old order.
    const uint64_t onto = w->app.drag_onto;
    const int target = onto == 0 ? -1 : static_cast<int>(w->app.engine.IndexOf(onto));
    SendMessageW(w->dialog, WM_LBUTTONUP, 0, centre_of(over));
    EXPECT_FALSE(w->app.dragging);
    EXPECT_EQ(w->app.drag_moved, 0u);
    EXPECT_NE(GetCapture(), w->dialog);
    return target;
  };
  // The moved task takes the target's index in both directions: f dragged from 5 onto c at 2 gives
  // "abfcdeg", and dragging it from 2 onto e at 5 restores the order.
  EXPECT_EQ(drag(5, 2), 2);
  EXPECT_EQ(Names(*w), L"abfcdeg");
  EXPECT_EQ(Column(list, kFile), L"a_q1|b_q1|f_q1|c_q1|d_q1|e_q1|g_q1");
  EXPECT_EQ(drag(2, 5), 5);
  EXPECT_EQ(Names(*w), L"abcdefg");
  EXPECT_EQ(drag(3, 0), -1);  // onto a done task
  EXPECT_EQ(drag(3, 3), -1);  // onto itself
  EXPECT_EQ(Names(*w), L"abcdefg");
  EXPECT_EQ(drag(0, 3), -2);  // a done task does not start a drag
  // While dragging, the removals and Retry do nothing.
  NMLISTVIEW begin = {};
  begin.iItem = 6;
  Notify(w->dialog, begin, LVN_BEGINDRAG);
  ASSERT_TRUE(w->app.dragging);
  // Task g is pending, so outside a drag Delete would remove it without a question.
  Select(list, 6);
  PressKey(w->dialog, VK_DELETE);
  SendMessageW(w->dialog, WM_COMMAND, IDM_RETRY, 0);
  EXPECT_EQ(Names(*w), L"abcdefg");
  ReleaseCapture();  // the capture lost elsewhere ends the drag too
  EXPECT_FALSE(w->app.dragging);
}

// The cursor stays inside the list while a drag lasts and is free again when
// it ends, by the button or by the capture taken elsewhere.
TEST(Reorder, TheCursorIsHeldInsideTheListWhileDragging) {
  auto w = HeldQueue("PPP");
  HWND list = w->Item(IDC_LIST);
  RECT free = {};
  ASSERT_TRUE(GetClipCursor(&free));
  RECT area = {};
  GetClientRect(list, &area);
  // The rectangle is converted as two points into screen coordinates, the ones GetClipCursor
  // reports.
  MapWindowPoints(list, HWND_DESKTOP, reinterpret_cast<POINT*>(&area), 2);
  // Were the two areas equal, the comparisons below could not tell a held cursor from a free one.
  ASSERT_FALSE(EqualRect(&area, &free));
  const std::function<void()> ends[] = {[&] { SendMessageW(w->dialog, WM_LBUTTONUP, 0, 0); },
                                        [] { ReleaseCapture(); }};
  for (const auto& end : ends) {
    NMLISTVIEW begin = {};
    begin.iItem = 1;
    Notify(w->dialog, begin, LVN_BEGINDRAG);
    ASSERT_TRUE(w->app.dragging);
    RECT held = {};
    GetClipCursor(&held);
    EXPECT_TRUE(EqualRect(&held, &area));
    end();
    EXPECT_FALSE(w->app.dragging);
    RECT after = {};
    GetClipCursor(&after);
    EXPECT_TRUE(EqualRect(&after, &free));
  }
}

// Two real clips in a temporary folder and a window that encodes them, one task each. The delay
// decides how long a task stays active.
class RunningQueue : public ::testing::Test {
 protected:
  explicit RunningQueue(const wchar_t* delay = L"3000") {
    // Set before the window is made, so that the first tool started already finds it in the
    // environment.
    SetEnvironmentVariableW(L"KE_STANDIN_DELAY_MS", delay);
    ke_test::WriteFile(temp / L"a.avi", ke_test::MakeAvi({}));
    ke_test::WriteFile(temp / L"b.avi", ke_test::MakeAvi({}));
    window = std::make_unique<t_Window>(ke_test::QuickPresets(1, true),
                                        std::vector<std::wstring>{temp / L"a.avi", temp / L"b.avi"});
  }
  // The variable belongs to the whole process and would otherwise slow the tests that follow.
  ~RunningQueue() override { SetEnvironmentVariableW(L"KE_STANDIN_DELAY_MS", nullptr); }

  // Declared before the window so that it is destroyed after it: the window has to let go of the
  // clips before their folder is removed.
  ke_test::t_TempFolder temp;
  std::unique_ptr<t_Window> window;
};

TEST_F(RunningQueue, PauseShowsTheProgressInTheStatusAndResumes) {
  t_Window& w = *window;
  HWND list = w.Item(IDC_LIST);
  // Waits for the tool itself, not just for a task marked as running, so that the pause has a
  // process to act on.
  ASSERT_TRUE(
      w.PumpUntil([&] { return ke_test::FirstPipeline(w.app.engine).child.Exists(); }, std::chrono::seconds(20)));
  SendMessageW(w.Item(IDC_PAUSE), BM_CLICK, 0, 0);
  ASSERT_EQ(w.app.engine.Tasks()[0].state, t_TaskState::Paused);
  const std::wstring progress = std::to_wstring(w.app.engine.Tasks()[0].progress);
  EXPECT_EQ(Cell(list, 0, kStatus), std::wstring(ResourceText(text_id::kStatePaused)) + L" ( " + progress + L"% )");
  EXPECT_EQ(w.Text(w.dialog), progress + L"% [1/2] " + ResourceText(text_id::kStatePaused) + L" Kivra Encoder");
  SendMessageW(w.Item(IDC_PAUSE), BM_CLICK, 0, 0);
  EXPECT_EQ(w.app.engine.Tasks()[0].state, t_TaskState::Processing);
  // Only the beginning is compared, since the progress that follows can change at any moment.
  EXPECT_EQ(Cell(list, 0, kStatus).rfind(ResourceText(text_id::kStateProcessing), 0), 0u) << Cell(list, 0, kStatus);
}

TEST_F(RunningQueue, DeleteOnTheActiveTaskAsksAndNoChangesNothing) {
  t_Window& w = *window;
  HWND list = w.Item(IDC_LIST);
  ASSERT_TRUE(
      w.PumpUntil([&] { return ke_test::FirstPipeline(w.app.engine).child.Exists(); }, std::chrono::seconds(20)));
  Select(list, 0);
  const auto no = ke_test::AnswerBox(w.dialog, IDNO, [&] { PressKey(w.dialog, VK_DELETE); });
  ASSERT_TRUE(no.shown);
  if (English()) {
    EXPECT_NE(std::find(no.visible_texts.begin(), no.visible_texts.end(), L"Do you want to remove active task?"),
              no.visible_texts.end());
  }
  EXPECT_EQ(w.app.engine.Tasks().size(), 2u);
  // After No the same task must still be running with its tool alive, not merely still be listed.
  EXPECT_EQ(ke_test::RunningTask(w.app.engine), &w.app.engine.Tasks()[0]);
  EXPECT_TRUE(ke_test::FirstPipeline(w.app.engine).child.Exists());

  const auto yes = ke_test::AnswerBox(w.dialog, IDYES, [&] { PressKey(w.dialog, VK_DELETE); });
  ASSERT_TRUE(yes.shown);
  // Yes ends the tool, removes the task and its workspace, and stops the queue: b stays but does
  // not start by itself. All this is checked without pumping messages, so it must be finished when
  // the key press returns.
  ASSERT_EQ(w.app.engine.Tasks().size(), 1u);
  EXPECT_EQ(w.app.engine.Tasks()[0].source_path, temp / L"b.avi");
  EXPECT_EQ(ke_test::RunningTask(w.app.engine), nullptr);
  EXPECT_FALSE(w.app.engine.QueueStarted());
  EXPECT_FALSE(mox::sys::PathExists(temp / L"TEMP Kivra Encoder"));
  EXPECT_EQ(Column(list, kNumber), L"1");
}

// The question stays open until the task asked about has ended; the Yes then
// removes nothing.
struct t_LateAnswer {
  t_Window* window;
  const t_Task* asked;
  bool shown = false;
};
// A timer procedure gets no pointer of the caller's, so the test's local object is reached through
// this one. It is set only while the timer runs.
t_LateAnswer* g_late = nullptr;

// Picks out the question by its owner as well as its class, because the main window is a dialog
// too. TRUE goes on to the next window; FALSE stops at the box. While the first task is not yet
// done the box is left open, and the next tick looks again.
BOOL CALLBACK AnswerWhenMovedOn(HWND box, LPARAM) {
  wchar_t name[16] = {};
  GetClassNameW(box, name, 16);
  if (GetWindow(box, GW_OWNER) != g_late->window->dialog || std::wstring(name) != L"#32770") return TRUE;
  g_late->shown = true;
  const t_Engine& engine = g_late->window->app.engine;
  if (engine.Tasks()[0].state == t_TaskState::Done) PostMessageW(box, WM_COMMAND, IDYES, 0);
  return FALSE;
}
// Runs from the question's own message loop, since the key press that opened it has not returned
// yet.
void CALLBACK LateAnswerTimer(HWND, UINT, UINT_PTR, DWORD) {
  EnumThreadWindows(GetCurrentThreadId(), AnswerWhenMovedOn, 0);
}

// A delay short enough for the active task to end while the question is still open.
class QuickQueue : public RunningQueue {
 protected:
  QuickQueue() : RunningQueue(L"20") {}
};

TEST_F(QuickQueue, TheActiveTaskEndsWhileAskedAndYesRemovesNothing) {
  t_Window& w = *window;
  HWND list = w.Item(IDC_LIST);
  ASSERT_TRUE(w.PumpUntil([&] { return ke_test::RunningTask(w.app.engine) != nullptr; }, std::chrono::seconds(20)));
  Select(list, 0);
  t_LateAnswer late{&w, ke_test::RunningTask(w.app.engine)};
  g_late = &late;
  // Started before the key press, which blocks until the box is answered; afterwards there would
  // be nobody to answer it.
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, LateAnswerTimer);
  PressKey(w.dialog, VK_DELETE);  // returns once answered
  KillTimer(nullptr, timer);
  g_late = nullptr;
  ASSERT_TRUE(late.shown);
  // The Yes was meant for an active task, and that task is now done, so both rows stay.
  ASSERT_EQ(w.app.engine.Tasks().size(), 2u);
  EXPECT_EQ(w.app.engine.Tasks()[0].state, t_TaskState::Done);
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
}

}  // namespace

namespace {

// A click on the empty list opens the file dialog (the item-based one, or the
// classic one before Windows 7); cancelled, it adds nothing. With tasks in the
// list, a click below them opens nothing.
TEST(AddVideo, AClickOnTheEmptyListOpensTheFileDialog) {
  for (bool windows7 : {true, false}) {
    auto w = HeldQueue("");
    // Overrides what the window found out about the system, so both kinds of dialog are tried
    // wherever the test runs.
    w->app.windows7_or_later = windows7;
    NMITEMACTIVATE click = {};
    click.iItem = -1;
    const auto box = ke_test::AnswerBox(w->dialog, IDCANCEL, [&] { Notify(w->dialog, click, NM_CLICK); });
    EXPECT_TRUE(box.shown) << windows7;
    EXPECT_TRUE(w->app.engine.Tasks().empty());
  }
  auto w = HeldQueue("P");
  NMITEMACTIVATE click = {};
  click.iItem = -1;
  const auto none = ke_test::AnswerBox(w->dialog, IDCANCEL, [&] {
    // Both kinds of click are sent at the same spot, below the one task; neither may open the
    // dialog.
    Notify(w->dialog, click, NM_CLICK);
    Notify(w->dialog, click, NM_DBLCLK);
    w->PumpUntil([] { return false; }, std::chrono::milliseconds(150));
  });
  EXPECT_FALSE(none.shown);
}

std::vector<UINT> g_beeps;
// Takes the place of the system's beep through a plain function pointer, which cannot capture
// anything; hence the global list.
BOOL WINAPI RecordBeep(UINT type) {
  g_beeps.push_back(type);
  return TRUE;
}

// With no preset ticked neither road to "Add video..." opens a dialog: the
// command (as Enter or the disabled button would give it) and a click on the
// empty list each sound the warning instead.
TEST(AddVideo, WithoutATickedPresetItBeepsAndOpensNoDialog) {
  t_Window w(ke_test::QuickPresets(2, false));
  w.app.message_beep = RecordBeep;
  g_beeps.clear();
  NMITEMACTIVATE click = {};
  click.iItem = -1;
  // The first road calls the method directly, so it has to check for a ticked preset itself.
  const std::function<void()> roads[] = {[&] { w.app.AddVideo(); }, [&] { Notify(w.dialog, click, NM_CLICK); }};
  for (const auto& road : roads) {
    const auto box = ke_test::AnswerBox(w.dialog, IDCANCEL, [&] {
      road();
      w.PumpUntil([] { return false; }, std::chrono::milliseconds(150));
    });
    EXPECT_FALSE(box.shown);
  }
  // The list is not cleared between the roads, so this demands exactly one warning from each.
  EXPECT_EQ(g_beeps, (std::vector<UINT>{MB_ICONWARNING, MB_ICONWARNING}));
  EXPECT_TRUE(w.app.engine.Tasks().empty());
}

}  // namespace
