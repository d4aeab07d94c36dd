// SPDX-License-Identifier: GPL-2.0-or-later
// The task list: one row per task, its texts made when the list asks for
// them, every other row tinted, a hint while the queue is empty, and its
// clicks and keys turned into the queue's commands.
#include <windows.h>
#include <commctrl.h>
#include <uxtheme.h>

#include <algorithm>
#include <string>

#include "app/application.h"
#include "app/controls_win32.h"
#include "app/resource_ids.h"
#include "queue/task_texts.h"
#include "texts/texts.h"

namespace {

using text_id::kEmptyListHint;
using text_id::kFileHeader;
using text_id::kNumberHeader;
using text_id::kStatusHeader;

enum t_Column { kFileColumn = 0, kNumberColumn = 1, kStatusColumn = 2 };

constexpr COLORREF kOddRowTint = RGB(240, 240, 240);
constexpr COLORREF kEvenRowTint = RGB(255, 255, 255);

// Copies as much of `text` as the buffer holds, always terminated.
void CopyCut(wchar_t* buffer, int size, const std::wstring& text) {
  if (buffer == nullptr || size <= 0) return;
  const size_t count = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::copy_n(text.data(), count, buffer);
  buffer[count] = L'\0';
}

bool KeyHeld(int key) { return (GetKeyState(key) & 0x80) != 0; }

}  // namespace

// Inserted one by one at the front, so they end as File, #, Status; shown
// as #, File, Status. The columns fill the list exactly when its scroll bar
// shows; "File" takes what the percentages leave.
void t_Application::SetUpTaskList() {
  const t_ListView list{list_view};
  RECT client = {};
  GetClientRect(list_view, &client);
  const int width = client.right - client.left;
  const int number = width * 9 / 100, status = width * 32 / 100;
  int file = width * 47 / 100;
  file += width - file - number - status - GetSystemMetrics(SM_CXVSCROLL);
  list.InsertColumn(ResourceText(kStatusHeader), status);
  list.InsertColumn(ResourceText(kNumberHeader), number);
  list.InsertColumn(ResourceText(kFileHeader), file);
  const int order[] = {kNumberColumn, kFileColumn, kStatusColumn};
  list.SetColumnOrder(order, 3);

  list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP | LVS_EX_LABELTIP | LVS_EX_DOUBLEBUFFER);
  HWND header = list.Header();
  SetWindowLongW(header, GWL_STYLE, GetWindowLongW(header, GWL_STYLE) | HDS_NOSIZING);
  SetWindowTheme(list_view, L"Explorer", nullptr);
}

namespace {

// Every text of a row comes from the task at its index.
void CellText(const t_Engine& engine, NMLVDISPINFOW& request) {
  LVITEMW& item = request.item;
  if (!(item.mask & LVIF_TEXT)) return;
  std::wstring text;
  // A row the queue no longer holds (while rows and tasks are being removed
  // together) shows nothing.
  if (item.iItem < 0 || static_cast<size_t>(item.iItem) >= engine.Tasks().size()) {
    CopyCut(item.pszText, item.cchTextMax, text);
    return;
  }
  const t_Task& task = engine.Tasks()[static_cast<size_t>(item.iItem)];
  switch (item.iSubItem) {
    case kFileColumn:
      text = task.output_name;
      break;
    case kNumberColumn:
      text = std::to_wstring(item.iItem + 1);
      break;
    case kStatusColumn:
      text = StatusText(task);
      break;
    default:
      break;
  }
  CopyCut(item.pszText, item.cchTextMax, text);
}

LRESULT TintRow(NMLVCUSTOMDRAW& draw) {
  switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
      draw.clrTextBk = (draw.nmcd.dwItemSpec % 2 != 0) ? kOddRowTint : kEvenRowTint;
      return CDRF_NOTIFYSUBITEMDRAW;
    default:
      return CDRF_SKIPPOSTPAINT;
  }
}

// The tip of a row: its task's times, stage or error. 1 when there is one.
LRESULT InfoTip(const t_Engine& engine, NMLVGETINFOTIPW& tip) {
  const int tasks = static_cast<int>(engine.Tasks().size());
  if (tip.iItem < 0 || tip.iItem >= tasks) return 0;
  CopyCut(tip.pszText, tip.cchTextMax, InfoTipText(engine.Tasks()[static_cast<size_t>(tip.iItem)]));
  return 1;
}

// What the empty list says, in its middle.
LRESULT EmptyMarkup(NMLVEMPTYMARKUP& markup) {
  markup.dwFlags = EMF_CENTERED;
  const wchar_t* hint = ResourceText(kEmptyListHint);
  CopyCut(markup.szMarkup, L_MAX_URL_LENGTH, hint ? hint : L"");
  return TRUE;
}

}  // namespace

LRESULT t_Application::ListNotify(NMHDR* header) {
  switch (header->code) {
    case LVN_GETDISPINFOW:
      CellText(engine, *reinterpret_cast<NMLVDISPINFOW*>(header));
      return 0;
    case LVN_GETINFOTIPW:
      return InfoTip(engine, *reinterpret_cast<NMLVGETINFOTIPW*>(header));
    case LVN_GETEMPTYMARKUP:
      return EmptyMarkup(*reinterpret_cast<NMLVEMPTYMARKUP*>(header));
    case NM_CUSTOMDRAW:
      return TintRow(*reinterpret_cast<NMLVCUSTOMDRAW*>(header));
    case NM_CLICK:
      // The empty list invites a click to add files.
      if (reinterpret_cast<NMITEMACTIVATE*>(header)->iItem < 0 && engine.Tasks().empty()) AddVideo();
      return 0;
    case NM_DBLCLK:
      ListDoubleClicked(reinterpret_cast<NMITEMACTIVATE*>(header)->iItem);
      return 0;
    case NM_RCLICK: {
      POINT cursor = {};
      GetCursorPos(&cursor);
      ShowTaskMenu(reinterpret_cast<NMITEMACTIVATE*>(header)->iItem, cursor);
      return 0;
    }
    case LVN_KEYDOWN:
      ListKeyPressed(reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey);
      return 0;
    case LVN_BEGINDRAG:
      BeginReorder(reinterpret_cast<NMLISTVIEW*>(header)->iItem);
      return 0;
    default:
      return 0;
  }
}

// A double click on the empty list adds video; on a row it opens the task's
// folder, source or result as Ctrl and Alt choose.
void t_Application::ListDoubleClicked(int row) {
  const int tasks = static_cast<int>(engine.Tasks().size());
  if (row < 0) {
    if (tasks == 0) AddVideo();
  } else if (row < tasks) {
    switch (DoubleClickAction(KeyHeld(VK_CONTROL), KeyHeld(VK_MENU))) {
      case t_RowAction::OpenContainingFolder:
        OpenContainingFolder(SerialAt(row));
        break;
      case t_RowAction::PlaySource:
        PlaySource(SerialAt(row));
        break;
      case t_RowAction::PlayResult:
        PlayResult(SerialAt(row));
        break;
    }
  }
}

// Delete removes the selected tasks; the menu key opens the task menu under
// the selected row.
void t_Application::ListKeyPressed(WORD key) {
  if (key == VK_DELETE) {
    SendMessageW(window, WM_COMMAND, IDM_REMOVE, 0);
  } else if (key == VK_APPS) {
    const t_ListView list{list_view};
    const int row = list.Selected();
    if (row < 0 || row >= static_cast<int>(engine.Tasks().size())) return;
    const RECT bounds = list.RowBounds(row);
    POINT corner = {bounds.left, bounds.bottom};
    MapWindowPoints(list_view, HWND_DESKTOP, &corner, 1);
    ShowTaskMenu(row, corner);
  }
}
