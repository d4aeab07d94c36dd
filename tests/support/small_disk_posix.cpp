// SPDX-License-Identifier: GPL-2.0-or-later
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "sys/text.h"
#include "tests/support/small_disk.h"

namespace ke_test {

t_SmallDisk::t_SmallDisk(uint32_t kib) {
  std::string folder = (std::filesystem::temp_directory_path() / "kivra-small-disk-XXXXXX").string();
  // mkdtemp replaces the X's in place, so from here on folder holds the real name.
  if (mkdtemp(folder.data()) == nullptr) {
    why_ = std::string("cannot make a mount point: ") + std::strerror(errno);
    return;
  }
  const std::string options = "size=" + std::to_string(kib) + "k,mode=0777";
  if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    // errno is read before rmdir, which could overwrite it.
    why_ = std::string("cannot mount a small tmpfs (needs root): ") + std::strerror(errno);
    rmdir(folder.c_str());
    return;
  }
  // Set only once the mount has succeeded: an empty value tells the destructor that there is
  // nothing to unmount.
  mount_point_ = folder;
  path_ = mox::sys::FromSystemName(folder) + L"/";
}

t_SmallDisk::~t_SmallDisk() {
  if (mount_point_.empty()) return;
  // Detached, so that a file a failed test left open cannot keep it mounted.
  umount2(mount_point_.c_str(), MNT_DETACH);
  // Comes after the unmount, because a folder that is still a mount point cannot be removed.
  rmdir(mount_point_.c_str());
}

}  // namespace ke_test
