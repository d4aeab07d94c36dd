// SPDX-License-Identifier: GPL-2.0-or-later
// Moving a pending task among the pending tasks by dragging its row: the main
// window holds the mouse while the drag lasts, the cursor stays inside the
// list, the list's insertion mark shows the place, and the task moves when
// the window loses the mouse (the button released, or taken by another).
#include <windows.h>
#include <commctrl.h>

#include "app/application.h"
#include "app/controls_win32.h"

void t_Application::BeginReorder(int row) {
  if (dragging || row < 0 || static_cast<size_t>(row) >= engine.Tasks().size() ||
      engine.Tasks()[static_cast<size_t>(row)].state != t_TaskState::Pending)
    return;
  dragging = true;
  drag_from = row;
  drag_to = -1;
  SetCapture(window);
  RECT area = {};
  GetClientRect(list_view, &area);
  MapWindowPoints(list_view, HWND_DESKTOP, reinterpret_cast<POINT*>(&area), 2);
  ClipCursor(&area);
}

// The cursor is confined to the list, inside the client area, so the
// coordinates are never negative.
void t_Application::TrackReorder(LPARAM client_point) {
  if (!dragging) return;
  POINT point = {static_cast<LONG>(LOWORD(client_point)), static_cast<LONG>(HIWORD(client_point))};
  MapWindowPoints(window, list_view, &point, 1);
  const t_ListView list{list_view};
  drag_to = ReorderTarget(engine, drag_from, list.HitTest(point));
  list.SetInsertMark(drag_to, MarkAfterTarget(drag_from, drag_to));
}

void t_Application::ReleaseReorder() {
  if (dragging) ReleaseCapture();  // the drop follows with the loss of the capture
}

// The last valid place under the cursor receives the task; the scheduler ran
// on during the drag, so both tasks must still be pending.
void t_Application::EndReorder() {
  if (!dragging) return;
  const t_ListView list{list_view};
  list.SetInsertMark(-1, false);
  ClipCursor(nullptr);
  if (drag_to != -1 && MoveTask(engine, drag_from, drag_to)) {
    list.Update(-1);
    list.Repaint();  // rows hold no data: redrawn, each shows its new task
  }
  drag_from = -1;
  drag_to = -1;
  dragging = false;
}
