// SPDX-License-Identifier: GPL-2.0-or-later
// Turning the paths a user hands over (files and folders, from a dialog, a
// drop or a command line) into source files. Files are taken by their name
// alone (".avi" or ".avs" in any letter case); folders are searched through.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sys/status.h"

// Whether the three characters after the last "." of the path are "avi"
// (or "avs"), in any letter case.
bool IsAviName(const std::wstring& path);
bool IsAvsName(const std::wstring& path);

// A path of at least three characters that names a folder, and does not end
// in a separator followed by "." or "..".
bool IsFolder(const std::wstring& path);

// The folders tasks work in beside their sources: "TEMP Kivra Encoder" for
// the first (`number` 1), then "TEMP Kivra Encoder 2" and so on up to 999.
std::wstring WorkspaceName(unsigned number);
// Whether `name` is one that WorkspaceName gives.
bool IsWorkspaceName(const std::wstring& name);

// Appends the sources that one path stands for: the path itself when its name
// ends in a three-letter accepted extension (it need not exist), or every
// accepted file below it when it is a folder, depth first in the order the
// system lists the entries. A folder that cannot be searched adds nothing; a
// linked folder met inside a search is not entered (it could lead back up),
// nor is a workspace (it holds another task's link to its source and its
// half-made files, and goes when that task ends).
void ExpandPath(const std::wstring& path, std::vector<std::wstring>& out);

// ExpandPath that asks `keep_going` before each folder it lists, with the
// number of sources in `out` so far, and stops when it answers false;
// returns false when it stopped (`out` then holds what was found).
using t_KeepSearching = std::function<bool(size_t found)>;
bool ExpandPathWhile(const std::wstring& path, std::vector<std::wstring>& out, const t_KeepSearching& keep_going);

// ExpandPath for each path in order, into one list; duplicates are kept.
std::vector<std::wstring> ExpandPaths(const std::vector<std::wstring>& paths);

// A path a search could not look into: a folder that cannot be listed, or an
// entry whose path the system refuses (longer than it allows), with the
// system's error.
struct t_Unsearched {
  std::wstring path;
  mox::sys::t_SystemError error;
};

// ExpandPaths that also tells what it could not search, in `unsearched`.
std::vector<std::wstring> ExpandPaths(const std::vector<std::wstring>& paths, std::vector<t_Unsearched>& unsearched);

// One entry of a folder, as the system lists it.
struct t_FolderEntry {
  std::wstring name;
  bool linked_folder = false;  // a symbolic link or junction to a folder
};

// Lists a folder's entries except "." and ".."; false when it cannot be searched.
bool ListFolder(const std::wstring& folder, std::vector<t_FolderEntry>& entries);
