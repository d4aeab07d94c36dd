// SPDX-License-Identifier: GPL-2.0-or-later
#include <windows.h>

#include "intake/sources.h"
#include "sys/handle_win32.h"

bool ListFolder(const std::wstring& folder, std::vector<t_FolderEntry>& entries) {
  std::wstring pattern = folder;
  // back() needs a non-empty `folder`; the test keeps "C:\" from getting a second separator.
  if (pattern.back() != L'\\') pattern += L'\\';
  pattern += L"*.*";
  WIN32_FIND_DATAW data;
  const mox::sys::t_FindHandle search(FindFirstFileW(pattern.c_str(), &data));
  if (!search) return false;
  // FindFirstFileW has already filled `data`, so the body runs before the next entry is fetched.
  do {
    const wchar_t* name = data.cFileName;
    if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0))) continue;
    t_FolderEntry item;
    item.name = name;
    // Both bits are needed: a plain folder lacks the second, a link to a file the first.
    item.linked_folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                         (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    entries.push_back(std::move(item));
  } while (FindNextFileW(search.Get(), &data));
  return true;
}
