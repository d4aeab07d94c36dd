// SPDX-License-Identifier: GPL-2.0-or-later
// The entry of the window program: one instance at a time, OLE and the
// common controls, the application object, the main window until it closes,
// and the tear-down in the reverse order.
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include "app/application.h"
#include "sys/handle_win32.h"
#include "sys/version.h"

namespace {

const wchar_t kInstanceMutex[] = KE_PROGRAM_NAME;
constexpr int kInitFailed = 575;  // ERROR_APP_INIT_FAILURE

// The running instance's mark. Made in one step, so that of two programs
// started at once exactly one finds the other's.
enum class t_Instance { First, Second, Failed };

t_Instance ClaimInstance(mox::sys::t_Handle& mutex) {
  mutex = mox::sys::t_Handle(CreateMutexW(nullptr, FALSE, kInstanceMutex));
  const DWORD error = GetLastError();
  if (mutex && error == ERROR_ALREADY_EXISTS) return t_Instance::Second;
  if (!mutex) return error == ERROR_ACCESS_DENIED ? t_Instance::Second : t_Instance::Failed;
  return t_Instance::First;
}

int Run(HINSTANCE instance) {
  HeapSetInformation(nullptr, HeapEnableTerminationOnCorruption, nullptr, 0);

  mox::sys::t_Handle mutex;
  switch (ClaimInstance(mutex)) {
    case t_Instance::Second:
      // Another instance runs: this start and its paths are dropped.
      MessageBeep(MB_ICONASTERISK);
      return 0;
    case t_Instance::Failed:
      return kInitFailed;
    case t_Instance::First:
      break;
  }
  if (FAILED(OleInitialize(nullptr))) return kInitFailed;
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  if (!InitCommonControlsEx(&controls)) {
    OleUninitialize();
    return kInitFailed;
  }

  INT_PTR result = -1;
  {
    // Ends the process with 1610 when no preset can be had.
    t_Application application(t_Application::ConfiguredPresets(), t_Application::CommandLinePaths());
    result = RunMainWindow(instance);
  }
  OleUninitialize();
  return static_cast<int>(result);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  try {
    return Run(instance);
  } catch (...) {
    return kInitFailed;
  }
}
