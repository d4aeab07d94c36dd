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
  const uint64_t serial = SerialAt(row);
  const t_Task* task = engine.Find(serial);
  if (dragging || task == nullptr || task->state != t_TaskState::Pending) return;
  dragging = true;
  drag_moved = serial;
  drag_onto = 0;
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
  const int row = list.HitTest(point);
  drag_onto = ReorderTarget(engine, drag_moved, SerialAt(row));
  list.SetInsertMark(drag_onto != 0 ? row : -1, MarkAfterTarget(engine, drag_moved, drag_onto));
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
  if (drag_onto != 0 && engine.MovePending(drag_moved, drag_onto)) {
    list.Update(-1);
    list.Repaint();  // rows hold no data: redrawn, each shows its new task
  }
  drag_moved = 0;
  drag_onto = 0;
  dragging = false;
}
