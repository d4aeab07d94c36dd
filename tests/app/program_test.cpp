// SPDX-License-Identifier: GPL-2.0-or-later
// The window program as a user starts it: one instance at a time, the
// command line encoded to the end, and closing with a task active.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/resource_ids.h"
#include "presets/config.h"
#include "sys/handle_win32.h"
#include "sys/module.h"
#include "sys/paths.h"
#include "tests/support/avi_builder.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
using mox::sys::PathExists;

class t_Program {
 public:
  // Started in `folder` (empty: this program's current folder); `program`
  // empty: the window program built beside this test.
  explicit t_Program(const std::vector<std::wstring>& paths, const std::wstring& folder = L"",
                     const std::wstring& program = L"") {
    std::wstring line = L"\"" + (program.empty() ? mox::sys::ProgramFolder() + KE_PROGRAM_FILE : program) + L"\"";
    for (const std::wstring& path : paths) line += L" \"" + path + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    started_ = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              folder.empty() ? nullptr : folder.c_str(), &startup, &info_);
  }
  ~t_Program() {
    if (!started_) return;
    const mox::sys::t_Handle process(info_.hProcess), thread(info_.hThread);
    if (WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT) TerminateProcess(process.Get(), 99);
  }
  bool Started() const { return started_; }

  // The exit code, or -2 when it has not ended within `limit`.
  long ExitCode(std::chrono::milliseconds limit) {
    if (WaitForSingleObject(info_.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) return -2;
    DWORD code = 0;
    GetExitCodeProcess(info_.hProcess, &code);
    return static_cast<long>(code);
  }

  // A visible dialog of the process: its main window (the one with the task
  // list) or, with `main` false, another one (a question box).
  HWND FindWindowOf(bool main, std::chrono::milliseconds limit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
      t_Search search{info_.dwProcessId, main, nullptr};
      EnumWindows(Match, reinterpret_cast<LPARAM>(&search));
      if (search.found) return search.found;
      std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < end);
    return nullptr;
  }

 private:
  struct t_Search {
    DWORD process;
    bool main;
    HWND found;
  };
  static BOOL CALLBACK Match(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<t_Search*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (process != search->process || std::wstring(name) != L"#32770" || !IsWindowVisible(window)) return TRUE;
    if ((GetDlgItem(window, IDC_LIST) != nullptr) != search->main) return TRUE;
    search->found = window;
    return FALSE;
  }

  bool started_ = false;
  PROCESS_INFORMATION info_ = {};
};

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
  return done();
}

LRESULT Rows(HWND main) { return SendMessageW(GetDlgItem(main, IDC_LIST), LVM_GETITEMCOUNT, 0, 0); }

// The built-in configuration ticks "preview" and "standart": two tasks a clip.
// A relative path is taken in the folder the program starts in.
TEST(Program, EncodesItsCommandLineAndClosesWithoutAQuestion) {
  ke_test::t_TempFolder temp;
  ke_test::WriteFile(temp / L"мой clip.avi", ke_test::MakeAvi({}));
  t_Program program({L"мой clip.avi"}, temp.Path());
  ASSERT_TRUE(program.Started());
  HWND main = program.FindWindowOf(true, 20s);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(Rows(main), 2);
  EXPECT_TRUE(WaitFor([&] { return PathExists(temp / L"мой clip_standart.mp4"); }, 60s));
  EXPECT_TRUE(PathExists(temp / L"мой clip_preview.mp4"));
  EXPECT_TRUE(WaitFor([&] { return !PathExists(temp / L"TEMP Kivra Encoder"); }, 10s));
  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(program.ExitCode(20s), 0);
}

TEST(Program, ASecondStartEndsAtOnceAndItsPathsAreNotTaken) {
  ke_test::t_TempFolder temp;
  ke_test::WriteFile(temp / L"first.avi", ke_test::MakeAvi({}));
  ke_test::WriteFile(temp / L"second.avi", ke_test::MakeAvi({}));
  SetEnvironmentVariableW(L"KE_STANDIN_DELAY_MS", L"3000");  // the first keeps encoding
  t_Program first({temp / L"first.avi"});
  HWND main = first.FindWindowOf(true, 20s);
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(WaitFor([&] { return PathExists(temp / L"TEMP Kivra Encoder"); }, 20s));

  t_Program second({temp / L"second.avi"});
  ASSERT_TRUE(second.Started());
  EXPECT_EQ(second.ExitCode(20s), 0);
  EXPECT_EQ(Rows(main), 2);

  // Closing with a task active asks; Yes ends the program, its tool and its
  // workspace.
  PostMessageW(main, WM_CLOSE, 0, 0);
  HWND question = first.FindWindowOf(false, 20s);
  ASSERT_NE(question, nullptr);
  PostMessageW(question, WM_COMMAND, IDYES, 0);
  EXPECT_EQ(first.ExitCode(20s), 0);
  SetEnvironmentVariableW(L"KE_STANDIN_DELAY_MS", nullptr);
  EXPECT_FALSE(PathExists(temp / L"TEMP Kivra Encoder"));
  EXPECT_FALSE(PathExists(temp / L"first_preview.mp4"));
  EXPECT_FALSE(PathExists(temp / L"second_preview.mp4"));
}

// A copy of the program whose built-in default is no configuration, and a
// configuration beside it that yields no preset: the program ends with 1610
// and shows no window.
TEST(Program, EndsWith1610WhenNoPresetCanBeHad) {
  ke_test::t_TempFolder temp;
  const std::wstring copy = temp / L"Kivra Encoder.exe";
  ASSERT_TRUE(CopyFileW((mox::sys::ProgramFolder() + KE_PROGRAM_FILE).c_str(), copy.c_str(), TRUE));
  HANDLE update = BeginUpdateResourceW(copy.c_str(), FALSE);
  ASSERT_NE(update, nullptr);
  char broken[] = "<presets";
  ASSERT_TRUE(UpdateResourceW(update, L"RT_RCDATA", MAKEINTRESOURCEW(kDefaultConfigResource),
                              MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), broken, sizeof broken - 1));
  ASSERT_TRUE(EndUpdateResourceW(update, FALSE));
  ke_test::WriteFile(temp / L"Kivra Encoder.config.xml", "<presets><preset name=\"broken\"");
  ke_test::WriteFile(temp / L"clip.avi", ke_test::MakeAvi({}));
  t_Program program({L"clip.avi"}, temp.Path(), copy);
  ASSERT_TRUE(program.Started());
  EXPECT_EQ(program.ExitCode(20s), 1610);
  EXPECT_FALSE(PathExists(temp / L"TEMP Kivra Encoder"));
}

}  // namespace
