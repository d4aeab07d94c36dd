// SPDX-License-Identifier: GPL-2.0-or-later
// The application object's life, closing and the end of a session.
#include "app/application.h"

#include <shellapi.h>

#include "app/after_queue_win32.h"
#include "app/controls_win32.h"
#include "pipeline/title.h"
#include "presets/config.h"
#include "sys/handle_win32.h"
#include "sys/version.h"
#include "texts/texts.h"

t_Application* g_application = nullptr;

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The system's full path of `path`, empty when it has none.
std::wstring FullPath(const wchar_t* path) {
  const DWORD length = GetFullPathNameW(path, 0, nullptr, nullptr);
  if (length == 0) return {};
  std::wstring full(length, L'\0');
  const DWORD written = GetFullPathNameW(path, length, full.data(), nullptr);
  if (written == 0 || written >= length) return {};
  full.resize(written);
  return full;
}

// `relative` put after `folder` with one separator between them.
std::wstring Join(std::wstring folder, const std::wstring& relative) {
  if (folder.empty()) return relative;
  if (!IsSeparator(folder.back())) folder += L'\\';
  return folder + relative;
}

// The path absolute by its text: the folder it is relative to is put before
// it, and nothing of it is changed. "\\server\share\x" and "C:\x" are absolute
// already; "\x" is on the starting folder's drive (or share); "D:x" is
// relative to the current folder of drive D.
std::wstring AnchoredPath(const std::wstring& path) {
  if (path.empty()) return path;
  const bool drive = path.size() >= 2 && path[1] == L':';
  if (drive && path.size() >= 3 && IsSeparator(path[2])) return path;
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return path;
  if (IsSeparator(path[0])) {
    std::wstring root = FullPath(L"\\");  // "C:\" or "\\server\share\"
    while (!root.empty() && IsSeparator(root.back())) root.pop_back();
    return root + path;
  }
  if (drive) return Join(FullPath(path.substr(0, 2).c_str()), path.substr(2));
  return Join(FullPath(L"."), path);
}

// The screen's device context, given back to the system by its owner.
struct t_ScreenContextTraits {
  using t_Value = HDC;
  static t_Value Invalid() noexcept { return nullptr; }
  static void Close(t_Value value) noexcept { ReleaseDC(nullptr, value); }
};

}  // namespace

t_Application::t_Application(std::vector<t_Preset> presets, std::vector<std::wstring> paths)
    : registered_(g_application = this),
      engine(std::move(presets), windows7_or_later, this),
      drop_target(std::make_unique<t_DropTarget>()),
      system_actions(std::make_unique<t_WindowsActions>()),
      command_line_paths(std::move(paths)) {
  if (windows7_or_later) {
    // Read once: the small icon (and later the taskbar pictures) scale by it.
    const mox::sys::t_ScopedHandle<t_ScreenContextTraits> screen(GetDC(nullptr));
    if (screen) screen_dpi = GetDeviceCaps(screen.Get(), LOGPIXELSX);
  }
}

// The engine goes last: its pipeline aborts the running task first (the tool
// terminated, the workspace removed), then the tasks and presets go.
t_Application::~t_Application() = default;

std::vector<t_Preset> t_Application::ConfiguredPresets() {
  std::vector<t_Preset> presets;
  LoadPresets(presets);
  return presets;
}

std::vector<std::wstring> t_Application::CommandLinePaths(const wchar_t* command_line) {
  std::vector<std::wstring> paths;
  int count = 0;
  const mox::sys::t_LocalMemory<LPWSTR> arguments(CommandLineToArgvW(command_line, &count));
  if (!arguments) return paths;
  // A relative path is taken against the folder the program was started in:
  // the tasks' workspaces are made beside their sources.
  for (int i = 1; i < count; ++i) paths.push_back(AnchoredPath(arguments.Get()[i]));
  return paths;
}

void t_Application::ConfirmClose() {
  if (engine.AnyRunning() && !AskYesNo(ResourceText(text_id::kCloseQuestion))) return;
  EndDialog(window, 0);
}

bool t_Application::AskYesNo(const wchar_t* text) {
  return MessageBoxW(window, text ? text : L"", kProgramName, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// The session may always end. While a task is active the window names the
// reason, so that the system can tell the user what would be cut short.
// The reason functions are looked up at run time: not every system has them.
bool t_Application::QueryEndSession(LPARAM) {
  if (!engine.AnyRunning() || !windows7_or_later) return false;
  using t_Create = BOOL(WINAPI*)(HWND, LPCWSTR);
  const auto create = reinterpret_cast<t_Create>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "ShutdownBlockReasonCreate")));
  const wchar_t* reason = ResourceText(text_id::kEncodingInProgress);
  if (create != nullptr && reason != nullptr && create(window, reason)) block_reason_set = true;
  SetWindowLongPtrW(window, DWLP_MSGRESULT, TRUE);
  return true;
}

void t_Application::EndSession(bool ending) {
  if (ending) {
    EndDialog(window, 0);  // the normal tear-down: the tool stops, the workspace goes
    return;
  }
  if (!block_reason_set) return;
  using t_Destroy = BOOL(WINAPI*)(HWND);
  const auto destroy = reinterpret_cast<t_Destroy>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "ShutdownBlockReasonDestroy")));
  if (destroy != nullptr) destroy(window);
  block_reason_set = false;
}

void t_Application::TaskChanged(uint64_t serial) {
  const size_t row = engine.IndexOf(serial);
  if (row < engine.Tasks().size()) t_ListView{list_view}.Update(static_cast<int>(row));
}

void t_Application::RefreshTitle() {
  title = QueueTitle(engine);
  SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title.c_str()));
  taskbar.Refresh(engine);
}
