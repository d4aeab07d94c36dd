#include "intake/sources.h"

#include "sys/paths.h"

namespace {

// Only the ASCII letters count: the extension is compared with its capital
// and its small form, letter by letter.
bool HasExtension(const std::wstring& path, const wchar_t* extension) {
  const size_t dot = path.rfind(L'.');
  if (dot == std::wstring::npos || path.size() - dot != 4) return false;
  for (size_t i = 0; i < 3; ++i) {
    const wchar_t c = path[dot + 1 + i];
    if (c != extension[i] && c != extension[i] - (L'a' - L'A')) return false;
  }
  return true;
}

void Expand(const std::wstring& path, std::vector<std::wstring>& out) {
  if (IsFolder(path)) {
    std::vector<t_FolderEntry> entries;
    if (!ListFolder(path, entries)) return;
    std::wstring folder = path;
    if (folder.back() != mox::sys::kPathSeparator) folder += mox::sys::kPathSeparator;
    for (const t_FolderEntry& entry : entries) {
      if (entry.linked_folder) continue;
      Expand(folder + entry.name, out);
    }
    return;
  }
  if (IsAviName(path) || IsAvsName(path)) out.push_back(path);
}

}  // namespace

bool IsAviName(const std::wstring& path) { return HasExtension(path, L"avi"); }
bool IsAvsName(const std::wstring& path) { return HasExtension(path, L"avs"); }

bool IsFolder(const std::wstring& path) {
  if (path.size() < 3) return false;
  const wchar_t separator = mox::sys::kPathSeparator;
  const size_t n = path.size();
  if (path[n - 2] == separator && path[n - 1] == L'.') return false;
  if (path[n - 3] == separator && path[n - 2] == L'.' && path[n - 1] == L'.') return false;
  return mox::sys::PathIsFolder(path);
}

void ExpandPath(const std::wstring& path, std::vector<std::wstring>& out) {
  if (path.empty()) return;
  Expand(path, out);
}

std::vector<std::wstring> ExpandPaths(const std::vector<std::wstring>& paths) {
  std::vector<std::wstring> sources;
  for (const std::wstring& path : paths) ExpandPath(path, sources);
  return sources;
}
