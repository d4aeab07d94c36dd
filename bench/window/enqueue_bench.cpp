// SPDX-License-Identifier: GPL-2.0-or-later
// Adding 10,000 sources to the real main window in one EnqueuePaths, then
// one scheduler tick with that queue (it picks the first task) and the next
// (the first stage of that task), and a full repaint of the list. Prints the
// times; run it under Wine after a windows-x64 build:
//   wine64 build/windows-x64/bin/ke_bench_window_enqueue.exe
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/resource_ids.h"

namespace {

using t_Clock = std::chrono::steady_clock;

double Milliseconds(t_Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(t_Clock::now() - since).count();
}

void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace

int wmain() {
  OleInitialize(nullptr);
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  const size_t count = 10000;
  {
    t_Application app(t_Application::ConfiguredPresets(), {});
    HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_MAIN), nullptr, MainDialogProc, 0);
    if (dialog == nullptr) {
      std::fprintf(stderr, "the window could not be made\n");
      return 1;
    }
    KillTimer(dialog, 0);  // the ticks are made by hand
    Pump();
    std::vector<std::wstring> paths;
    for (size_t i = 0; i < count; ++i) paths.push_back(L"C:\\bench\\clip " + std::to_wstring(i) + L".avi");

    // The engine's share alone: the paths looked at, the tasks made.
    auto start = t_Clock::now();
    {
      t_Engine engine(t_Application::ConfiguredPresets());
      engine.EnqueuePaths(paths);
    }
    const double engine_only = Milliseconds(start);

    start = t_Clock::now();
    const size_t tasks = app.EnqueuePaths(paths);
    const double enqueue = Milliseconds(start);

    start = t_Clock::now();
    RedrawWindow(app.list_view, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    const double repaint = Milliseconds(start);

    start = t_Clock::now();
    app.Tick();  // picks the first pending task
    const double pick = Milliseconds(start);
    start = t_Clock::now();
    app.Tick();  // its first stage (the source does not exist: it fails at once)
    const double stage = Milliseconds(start);

    std::printf("EnqueuePaths, %zu sources, %zu tasks and rows: %.1f ms\n", count, tasks, enqueue);
    std::printf("  of which the engine alone (no window): %.1f ms\n", engine_only);
    std::printf("repaint of the list with that queue: %.1f ms\n", repaint);
    std::printf("tick that picks the next task: %.3f ms\n", pick);
    std::printf("tick that runs its first stage: %.3f ms\n", stage);
    DestroyWindow(dialog);
  }
  OleUninitialize();
  return 0;
}
