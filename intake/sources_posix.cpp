// SPDX-License-Identifier: GPL-2.0-or-later
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "intake/sources.h"
#include "sys/text.h"

// Entries are appended in the order readdir gives them; what `entries` already held stays.
bool ListFolder(const std::wstring& folder, std::vector<t_FolderEntry>& entries) {
  DIR* dir = opendir(mox::sys::ToSystemName(folder).c_str());
  if (dir == nullptr) return false;
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    t_FolderEntry item;
    item.name = mox::sys::FromSystemName(name);
    struct stat st{};
    // The first look does not follow a link, so a real folder is never marked; the second follows
    // it to see where it leads. A dangling link fails the second look and stays unmarked.
    if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      struct stat target{};
      item.linked_folder = fstatat(dirfd(dir), name, &target, 0) == 0 && S_ISDIR(target.st_mode);
    }
    entries.push_back(std::move(item));
  }
  closedir(dir);
  return true;
}
