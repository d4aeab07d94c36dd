// SPDX-License-Identifier: GPL-2.0-or-later
#include "intake/sources.h"

#include "sys/paths.h"
#include "sys/version.h"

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

// False once `keep_going` (may be null) has said to stop. What cannot be
// searched goes into `unsearched` (may be null).
bool Expand(const std::wstring& path, std::vector<std::wstring>& out, const t_KeepSearching* keep_going,
            std::vector<t_Unsearched>* unsearched) {
  if (IsFolder(path)) {
    if (keep_going != nullptr && !(*keep_going)(out.size())) return false;
    std::vector<t_FolderEntry> entries;
    if (!ListFolder(path, entries)) {
      const mox::sys::t_SystemError error = mox::sys::LastSystemError();
      if (unsearched != nullptr) unsearched->push_back({path, error});
      return true;
    }
    std::wstring folder = path;
    if (folder.back() != mox::sys::kPathSeparator) folder += mox::sys::kPathSeparator;
    for (const t_FolderEntry& entry : entries) {
      if (entry.linked_folder || IsWorkspaceName(entry.name)) continue;
      if (!Expand(folder + entry.name, out, keep_going, unsearched)) return false;
    }
    return true;
  }
  if (IsAviName(path) || IsAvsName(path)) {
    out.push_back(path);
  } else if (unsearched != nullptr) {
    // Neither a folder nor a clip by its name: unless the system could not
    // even look at it (a path longer than it allows), which might hide a
    // folder.
    const mox::sys::t_SystemError error = mox::sys::PathError(path);
    if (error.Failed() && !mox::sys::IsNoSuchFile(error)) unsearched->push_back({path, error});
  }
  return true;
}

}  // namespace

std::wstring WorkspaceName(unsigned number) {
  const std::wstring base = L"TEMP " KE_PROGRAM_NAME;
  return number == 1 ? base : base + L" " + std::to_wstring(number);
}

bool IsWorkspaceName(const std::wstring& name) {
  const std::wstring base = WorkspaceName(1);
  if (name == base) return true;
  if (name.size() < base.size() + 2 || name.compare(0, base.size(), base) != 0 || name[base.size()] != L' ')
    return false;
  // " 2" to " 999": digits only, no leading zero.
  const std::wstring digits = name.substr(base.size() + 1);
  if (digits.size() > 3 || digits[0] == L'0') return false;
  for (const wchar_t c : digits) {
    if (c < L'0' || c > L'9') return false;
  }
  return digits != L"1";
}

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
  Expand(path, out, nullptr, nullptr);
}

bool ExpandPathWhile(const std::wstring& path, std::vector<std::wstring>& out, const t_KeepSearching& keep_going) {
  return path.empty() || Expand(path, out, &keep_going, nullptr);
}

std::vector<std::wstring> ExpandPaths(const std::vector<std::wstring>& paths) {
  std::vector<std::wstring> sources;
  for (const std::wstring& path : paths) ExpandPath(path, sources);
  return sources;
}

std::vector<std::wstring> ExpandPaths(const std::vector<std::wstring>& paths, std::vector<t_Unsearched>& unsearched) {
  std::vector<std::wstring> sources;
  for (const std::wstring& path : paths) {
    if (!path.empty()) Expand(path, sources, nullptr, &unsearched);
  }
  return sources;
}
