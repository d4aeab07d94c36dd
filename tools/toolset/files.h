// SPDX-License-Identifier: GPL-2.0-or-later
// File helpers of the tool set: files opened by UTF-8 names on every
// platform, flushed to the disk before they count, and temporary files
// written beside their destination and renamed into place.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace mox::toolset {

// Whether a regular file exists at `path`.
bool FileExists(const std::string& path);

// Whether the file at `path` is a complete MP4 file by its top-level boxes
// (see media/mp4_walk.h). Otherwise `error` says what is wrong with it
// ("no movie box").
// A writer that ran out of disk space may end with success and leave media
// data without the movie box that indexes it: every MP4 a tool writes passes
// this check before it takes the place of anything.
bool CheckMp4File(const std::string& path, std::string& error);

// Whether a file exists at `path` and holds at least one byte.
bool CheckNotEmpty(const std::string& path, std::string& error);

struct t_FileClose {
  void operator()(FILE* file) const { std::fclose(file); }
};
using t_File = std::unique_ptr<FILE, t_FileClose>;

// The system's text for the last failed file operation.
std::string LastErrorText();

// std::fopen by a UTF-8 name. Null with a reason in `error` on failure.
t_File OpenFile(const std::string& path, const char* mode, std::string& error);
// Flushes, syncs to the disk and closes the file; false with a reason when
// any of it fails (a full disk shows here at the latest).
bool CloseFile(t_File& file, std::string& error);
// 64-bit positions, also on 32-bit Windows.
bool SeekFile(FILE* file, uint64_t offset);
bool SeekFileEnd(FILE* file);
int64_t TellFile(FILE* file);

// A new empty file in the folder of `destination`, named after it with a
// random part and `suffix`. It is removed when the object is destroyed unless
// Commit renamed it onto the destination.
class t_TempFile {
 public:
  // `mode_from`: when not empty, the file takes that file's permission bits;
  // otherwise those of a new file.
  t_TempFile(const std::string& destination, const std::string& suffix,
             const std::string& mode_from = std::string());
  ~t_TempFile();
  t_TempFile(const t_TempFile&) = delete;
  t_TempFile& operator=(const t_TempFile&) = delete;

  // Empty when the file could not be created (the reason is in error()).
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }
  const std::string& destination() const { return destination_; }

  // Flushes the file to the disk and renames it onto the destination,
  // replacing it. Returns false (with a message already printed) on failure;
  // the destination is then untouched.
  bool Commit();

  // CheckMp4File on the file, then Commit. On failure says on standard error
  // that the file written for the destination is incomplete.
  bool CommitMp4();

 private:
  std::string destination_;
  std::string path_;
  std::string error_;
};

}  // namespace mox::toolset
