// SPDX-License-Identifier: GPL-2.0-or-later
// The window program's one application object: it owns the engine (presets,
// tasks, pipeline) and the main window's handles, hears the engine's events,
// and handles every message of the main window. The dialog procedure and the
// timer reach it through g_application.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/drop_target_win32.h"
#include "app/taskbar_win32.h"
#include "notify/after_queue.h"
#include "notify/keep_awake.h"
#include "pipeline/engine.h"
#include "queue/commands.h"
#include "sys/windows_version.h"

class t_Application final : public t_EngineEvents {
  // g_application is set first, before anything else is made.
  t_Application* const registered_;

 public:
  // Takes the presets the configuration yielded (never empty) and the paths
  // named on the command line, which the window enqueues once it is built.
  t_Application(std::vector<t_Preset> presets, std::vector<std::wstring> command_line_paths);
  ~t_Application() override;
  t_Application(const t_Application&) = delete;
  t_Application& operator=(const t_Application&) = delete;

  // The presets of the configuration beside the program, else the built-in
  // default; ends the process with 1610 when neither yields one.
  static std::vector<t_Preset> ConfiguredPresets();
  // The arguments of `command_line` after the program's own path, each made
  // absolute against the starting folder by its text alone: nothing of what
  // was written is dropped or resolved ("clip.avi ", "clip.avi.", "dir\.",
  // "dir\.." stay so), so that the name and folder rules judge the path as
  // written; the system resolves it only when it is opened.
  static std::vector<std::wstring> CommandLinePaths(const wchar_t* command_line = GetCommandLineW());

  // Main window messages (main_window_win32.cpp).
  void InitDialog(HWND dialog);
  void Command(uint32_t id, uint32_t code);
  bool SysCommand(WPARAM command);
  bool HitTestBody(LPARAM point, LRESULT& result);
  void Tick();
  void Destroy();

  // Close and session end (application_win32.cpp).
  void ConfirmClose();
  bool AskYesNo(const wchar_t* text);
  bool QueryEndSession(LPARAM reason);
  void EndSession(bool ending);

  // Preset check boxes (preset_boxes_win32.cpp). MakePresetBoxes returns the
  // row step.
  int32_t MakePresetBoxes();
  void PresetClicked(size_t index);
  void UpdateAddButton();

  void TogglePause();
  void ShowAbout();  // about_win32.cpp
  void AddThumbButton();  // taskbar_win32.cpp
  // The taskbar's registered "TaskbarButtonCreated" message (taskbar_win32.cpp).
  void TaskbarButtonCreated();

  // The task list (task_list_win32.cpp): its columns and looks, and its
  // notifications; the result is the notification's answer, 0 for the default.
  void SetUpTaskList();
  LRESULT ListNotify(NMHDR* header);
  void ListDoubleClicked(int row);
  void ListKeyPressed(WORD key);

  // The task menu and the queue commands (task_menu_win32.cpp). The list's
  // rows are the queue's tasks in order; a row the user acted on becomes the
  // serial of its task here, at once, and the commands take serials (0: no
  // task).
  uint64_t SerialAt(int row) const;
  void ShowTaskMenu(int row, POINT screen_point);
  void QueueCommand(uint32_t id);
  void RemoveTasks(t_RemoveCommand command, uint64_t serial);
  void RetryTask(uint64_t serial);
  void PlaySource(uint64_t serial);
  void PlayResult(uint64_t serial);
  void OpenContainingFolder(uint64_t serial);

  // Moving a pending task by dragging it (reorder_win32.cpp).
  void BeginReorder(int row);
  void TrackReorder(LPARAM client_point);
  void ReleaseReorder();
  void EndReorder();

  // Adding sources (add_sources_win32.cpp).
  void AddVideo();
  void AddCommandLineSources();
  size_t EnqueuePaths(const std::vector<std::wstring>& paths);

  // t_EngineEvents.
  void TaskChanged(uint64_t serial) override;
  void RefreshTitle() override;
  void AfterQueue() override;

  // Windows 7 or later: the item-based file dialog, the taskbar button, the
  // about box's dialog, the scaled small icon, the shell's file operation for
  // removing workspaces and the session's block reason. Read once at start.
  bool windows7_or_later = mox::sys::Windows7OrLater();
  t_Engine engine;
  // Made with the application object, registered with the window while it
  // exists, deleted before the engine.
  std::unique_ptr<t_DropTarget> drop_target;
  t_Taskbar taskbar;  // in use from the window's building where the system has it
  // The sound, sleep, log-off and power-off calls of the after-queue action.
  std::unique_ptr<t_SystemActions> system_actions;
  // The computer kept awake while the queue works, asked from this (the
  // engine's) thread; withdrawn when the window goes.
  t_KeepAwake keep_awake{SystemAwakeRequest()};
  std::vector<std::wstring> command_line_paths;
  HWND window = nullptr;
  HWND list_view = nullptr;
  HWND add_button = nullptr;
  HWND after_combo = nullptr;
  HWND pause_button = nullptr;
  std::vector<HWND> preset_boxes;
  std::wstring title;
  uint64_t drag_moved = 0;  // the task being dragged; 0 while no drag lasts
  uint64_t drag_onto = 0;   // the task whose place it would take; 0 for none
  bool any_preset_on = false;
  bool stay_on_top = false;
  bool dragging = false;
  bool block_reason_set = false;
  int screen_dpi = 96;  // read once where windows7_or_later is set
  // The warning sound of a command that cannot act (tests record it).
  BOOL(WINAPI* message_beep)(UINT type) = MessageBeep;
  // The message the taskbar sends when it has made the window's button.
  const UINT taskbar_button_created = RegisterWindowMessageW(L"TaskbarButtonCreated");

 private:
  void StretchToPresets(int32_t extra);
  void AddSystemMenuItems();
};

extern t_Application* g_application;

// The about box's credits, one line each: over the project's own tool set
// (`own_toolset`) or a packager's tools, naming `tools_carried` (about_win32.cpp).
std::wstring AboutCredits(bool own_toolset, const std::wstring& tools_carried);

// The main window's dialog procedure: each message goes to its handler on
// g_application; no exception leaves it.
INT_PTR CALLBACK MainDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// The main window run modally until it closes: the dialog's result, -1 when
// it could not be created.
INT_PTR RunMainWindow(HINSTANCE instance);
