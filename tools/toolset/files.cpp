// SPDX-License-Identifier: GPL-2.0-or-later
// The portable part of the file helpers; files_posix.cpp and files_win32.cpp
// hold the system calls.
#include "tools/toolset/files.h"

#include "media/mp4_walk.h"
#include "tools/toolset/messages.h"

namespace mox::toolset {

// Checks that written files are whole before they count. The MP4 check walks the boxes through a
// callback that reads from the open file, and CommitMp4 renames a temporary file onto its
// destination only after that check succeeds, so a file that fails it does not replace the
// destination.
bool CheckMp4File(const std::string& path, std::string& error) {
  t_File file = OpenFile(path, "rb", error);
  if (!file || !SeekFileEnd(file.get())) {
    if (file) error = "cannot read " + path + ": " + LastErrorText();
    return false;
  }
  // A failed position query gives a negative value, which is passed on as size 0.
  const int64_t size = TellFile(file.get());
  FILE* const reader = file.get();
  const t_Mp4Layout layout = WalkMp4Boxes(static_cast<uint64_t>(size < 0 ? 0 : size),
                                          [reader](uint64_t offset, uint8_t* bytes, uint32_t count) {
    // A short read counts as a failure, just like a failed seek.
    return SeekFile(reader, offset) && std::fread(bytes, 1, count, reader) == count;
  });
  if (layout.fault == t_Mp4Fault::None) return true;
  error = DescribeMp4Fault(layout);
  return false;
}

bool CheckNotEmpty(const std::string& path, std::string& error) {
  t_File file = OpenFile(path, "rb", error);
  if (!file) {
    error = "no file was written at " + path + ": " + error;
    return false;
  }
  if (!SeekFileEnd(file.get()) || TellFile(file.get()) <= 0) {
    error = path + " is empty";
    return false;
  }
  return true;
}

bool t_TempFile::CommitMp4() {
  // An empty path means the temporary file was never created.
  if (path_.empty()) return false;
  std::string error;
  if (!CheckMp4File(path_, error)) {
    Complain("the MP4 file written for " + destination_ + " is incomplete (" + error +
             "); it was not kept. Is the disk full?");
    return false;
  }
  return Commit();
}

}  // namespace mox::toolset
