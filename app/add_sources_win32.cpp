// SPDX-License-Identifier: GPL-2.0-or-later
// Adding sources: the "Add video..." command with its file or folder dialog
// (Ctrl held chooses folders), the command line at start, and the common end
// of every road, which makes the tasks and their rows.
#include <windows.h>
#include <commdlg.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <type_traits>
#include <utility>

#include "app/application.h"
#include "app/controls_win32.h"
#include "sys/com_ptr_win32.h"
#include "texts/texts.h"

namespace {

constexpr size_t kPathBuffer = 261;

using mox::sys::t_ComPtr;

const wchar_t* Text(uint32_t id) {
  const wchar_t* text = ResourceText(id);
  return text ? text : L"";
}

// The paths of the items the item-based dialog returns; an item that cannot
// give a file-system path is left out.
std::vector<std::wstring> DialogResults(IFileOpenDialog* dialog) {
  std::vector<std::wstring> paths;
  t_ComPtr<IShellItemArray> items;
  if (FAILED(dialog->GetResults(items.Receive())) || !items) return paths;
  DWORD count = 0;
  if (FAILED(items->GetCount(&count))) return paths;
  for (DWORD i = 0; i < count; ++i) {
    t_ComPtr<IShellItem> item;
    if (FAILED(items->GetItemAt(i, item.Receive())) || !item) continue;
    mox::sys::t_CoTaskMemory<wchar_t> path;
    if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, path.Receive())) && path.Get() != nullptr)
      paths.emplace_back(path.Get());
  }
  return paths;
}

// The item-based dialog: any number of files, or of folders. False when the
// dialog could not be made.
bool PickWithItemDialog(HWND owner, bool folders, std::vector<std::wstring>& paths) {
  t_ComPtr<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                              reinterpret_cast<void**>(dialog.Receive()))) ||
      !dialog)
    return false;
  if (folders) {
    dialog->SetOptions(FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_ALLOWMULTISELECT | FOS_STRICTFILETYPES);
  } else {
    const COMDLG_FILTERSPEC types[] = {
        {Text(text_id::kAllSupportedFilter), L"*.avi;*.avs"},
        {Text(text_id::kAviFilter), L"*.avi"},
        {Text(text_id::kScriptFilter), L"*.avs"},
    };
    dialog->SetDefaultExtension(L"avi");
    dialog->SetFileTypes(3, types);
    dialog->SetOptions(FOS_FORCEFILESYSTEM | FOS_ALLOWMULTISELECT | FOS_STRICTFILETYPES);
  }
  if (SUCCEEDED(dialog->Show(owner))) paths = DialogResults(dialog.Get());
  return true;
}

// The classic folder browser: one folder.
void PickFolderClassic(HWND owner, std::vector<std::wstring>& paths) {
  BROWSEINFOW browse = {};
  browse.hwndOwner = owner;
  browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN | BIF_EDITBOX;
  const mox::sys::t_CoTaskMemory<std::remove_pointer_t<PIDLIST_ABSOLUTE>> chosen(SHBrowseForFolderW(&browse));
  if (!chosen) return;
  wchar_t path[kPathBuffer] = {};
  if (SHGetPathFromIDListW(chosen.Get(), path)) {
    path[kPathBuffer - 1] = L'\0';
    paths.emplace_back(path);
  }
}

// The classic open dialog: one file.
void PickFileClassic(HWND owner, std::vector<std::wstring>& paths) {
  std::wstring filter;
  for (const auto& [name, pattern] : {std::pair{text_id::kAllSupportedFilter, L"*.avi;*.avs"},
                                      std::pair{text_id::kAviFilter, L"*.avi"},
                                      std::pair{text_id::kScriptFilter, L"*.avs"}}) {
    filter += Text(name);
    filter += L'\0';
    filter += pattern;
    filter += L'\0';
  }
  filter += L'\0';
  wchar_t file[kPathBuffer] = {};
  OPENFILENAMEW open = {};
  open.lStructSize = sizeof open;
  open.hwndOwner = owner;
  open.hInstance = GetModuleHandleW(nullptr);
  open.lpstrFilter = filter.c_str();
  open.nFilterIndex = 1;
  open.lpstrFile = file;
  open.nMaxFile = kPathBuffer;
  open.lpstrDefExt = L"avi";
  open.Flags = OFN_ENABLESIZING | OFN_EXPLORER | OFN_NONETWORKBUTTON | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
  if (GetOpenFileNameW(&open)) paths.emplace_back(file);
}

}  // namespace

void t_Application::AddVideo() {
  if (!any_preset_on) {
    message_beep(MB_ICONWARNING);
    return;
  }
  const bool folders = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  std::vector<std::wstring> paths;
  // Where the item-based dialog cannot be made, the classic ones serve, so
  // that the command still works.
  if (!windows7_or_later || !PickWithItemDialog(window, folders, paths)) {
    if (folders) {
      PickFolderClassic(window, paths);
    } else {
      PickFileClassic(window, paths);
    }
  }
  if (!paths.empty()) EnqueuePaths(paths);
}

void t_Application::AddCommandLineSources() { EnqueuePaths(command_line_paths); }

// Rows carry no text (the list asks for it), and the list does not redraw
// until every row is in: adding thousands costs little.
size_t t_Application::EnqueuePaths(const std::vector<std::wstring>& paths) {
  const t_ListView list{list_view};
  list.SetRedraw(false);
  const size_t first = engine.Tasks().size();
  const size_t added = engine.EnqueuePaths(paths);
  list.Reserve(engine.Tasks().size());
  for (size_t i = first; i < engine.Tasks().size(); ++i) list.InsertCallbackRow(static_cast<int>(i));
  list.SetRedraw(true);
  return added;
}
