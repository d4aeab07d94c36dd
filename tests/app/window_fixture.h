// SPDX-License-Identifier: GPL-2.0-or-later
// The real main window, made from its dialog resource in the test process
// (modeless, so that a test can look at it and drive it by messages), and
// helpers that answer the modal boxes it opens.
#pragma once
#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/application.h"
#include "tests/pipeline/engine_access.h"

namespace ke_test {

class t_Window {
 public:
  explicit t_Window(std::vector<t_Preset> presets, std::vector<std::wstring> paths = {});
  ~t_Window();
  t_Window(const t_Window&) = delete;
  t_Window& operator=(const t_Window&) = delete;

  HWND Item(int id) const { return GetDlgItem(dialog, id); }
  std::wstring Text(HWND window) const;
  std::wstring ItemText(int id) const { return Text(Item(id)); }
  // Dispatches the thread's messages (the timer's ticks among them) until
  // `done` says so or the time is up; returns `done()`.
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

  t_Application app;
  HWND dialog = nullptr;
};

// The presets of the configuration beside the test program: none there, so
// the built-in default ("preview", "standart", "deluxe", "express").
std::vector<t_Preset> BuiltInPresets();
// One quick preset, ticked or not.
std::vector<t_Preset> QuickPresets(size_t count, bool on);

// What a modal box showed before it was answered.
struct t_SeenBox {
  bool shown = false;
  std::wstring caption;
  std::vector<std::wstring> visible_texts;  // its visible children's texts
  std::vector<std::wstring> hidden_texts;
};

// While `action` runs (it opens a modal box owned by `owner`), a timer looks
// for that box, records it and answers it with the command `answer`.
t_SeenBox AnswerBox(HWND owner, WPARAM answer, const std::function<void()>& action);

}  // namespace ke_test
