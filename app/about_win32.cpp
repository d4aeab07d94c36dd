// SPDX-License-Identifier: GPL-2.0-or-later
// The about box: a task dialog with collapsible credits and a link to the
// home page where the system has one (Windows 7 and later), else a message
// box with the same texts.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <string>

#include "app/application.h"
#include "app/resource_ids.h"
#include "sys/handle_win32.h"
#include "sys/version.h"
#include "texts/texts.h"

// The home page is a setting of the build (KE_HOMEPAGE).
#ifndef KE_HOMEPAGE
#define KE_HOMEPAGE L"https://kivra-encoder.example.org/"
#endif

namespace {

#ifdef _WIN64
#define KE_ARCHITECTURE L"x64"
#else
#define KE_ARCHITECTURE L"x86"
#endif

const wchar_t kMainLine[] = KE_PROGRAM_NAME L" " KE_ARCHITECTURE L" " KE_VERSION_LABEL L" (" KE_RELEASE_DATE L")";
const wchar_t kDeveloperLine[] = KE_DEVELOPER_LINE;
// The credits of a build over the project's own tool set: the first names
// the tool set and its versions.
const wchar_t kOwnToolsetCredits[] = L"\u2606 This build carries %TOOLS%\n" KE_OWN_TOOLSET_CREDITS;
// The credits of a build with a packager's tools: the five lines in their
// order, the encoder first, and nothing more.
const wchar_t kPackagedToolsCredits[] =
    L"\u2606 This software utilizes x264 (8-bit and 10-bit builds) by x264 project\n"
    L"\u2606 This software utilizes Nero AAC by Nero AG\n"
    L"\u2606 This software utilizes makeAVIS by ffdshow project\n"
    L"\u2606 This software utilizes mp4Box by GPAC project\n"
    L"\u2606 This software uses icon based on a film strip drawing by the Kivra Encoder developers";
#ifdef KE_OWN_TOOLSET
constexpr bool kOwnToolset = true;
#else
constexpr bool kOwnToolset = false;
#endif

const wchar_t kFooter[] = L"<A HREF=\"" KE_HOMEPAGE L"\">Kivra Encoder homepage</A>";

const wchar_t* Text(uint32_t id) {
  const wchar_t* text = ResourceText(id);
  return text ? text : L"";
}

// Opens the configured home page, whatever address the link carried.
HRESULT CALLBACK AboutCallback(HWND, UINT notification, WPARAM, LPARAM, LONG_PTR) {
  if (notification == TDN_HYPERLINK_CLICKED)
    ShellExecuteW(nullptr, L"open", KE_HOMEPAGE, nullptr, nullptr, SW_SHOWNORMAL);
  return S_OK;
}

}  // namespace

std::wstring AboutCredits(bool own_toolset, const std::wstring& tools_carried) {
  std::wstring credits = own_toolset ? kOwnToolsetCredits : kPackagedToolsCredits;
  const size_t at = credits.find(L"%TOOLS%");
  return at == std::wstring::npos ? credits : credits.replace(at, 7, tools_carried);
}

void t_Application::ShowAbout() {
  const std::wstring credits = AboutCredits(kOwnToolset, KE_TOOLS_CREDIT);
  if (!windows7_or_later) {
    const std::wstring text = std::wstring(kMainLine) + L"\n" + kDeveloperLine + L"\n\n" + credits;
    MessageBoxW(window, text.c_str(), Text(text_id::kAbout), MB_OK);
    return;
  }
  // Looked up at run time: the program also starts where it is missing.
  const mox::sys::t_LibraryHandle comctl = mox::sys::LoadLibraryNamed(L"Comctl32.dll");
  using t_TaskDialogIndirect = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
  const auto show = mox::sys::LibraryFunction<t_TaskDialogIndirect>(comctl, "TaskDialogIndirect");
  if (show == nullptr) return;

  TASKDIALOGCONFIG config = {};
  config.cbSize = sizeof config;
  config.hwndParent = window;
  config.hInstance = GetModuleHandleW(nullptr);
  config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.nDefaultButton = IDOK;
  config.pszWindowTitle = Text(text_id::kAbout);
  config.pszMainIcon = MAKEINTRESOURCEW(IDI_PROGRAM);
  config.pszMainInstruction = kMainLine;
  config.pszContent = kDeveloperLine;
  config.pszExpandedInformation = credits.c_str();
  config.pszExpandedControlText = Text(text_id::kHideCredits);
  config.pszCollapsedControlText = Text(text_id::kShowCredits);
  config.pszFooter = kFooter;
  config.pfCallback = AboutCallback;
  show(&config, nullptr, nullptr, nullptr);
}
