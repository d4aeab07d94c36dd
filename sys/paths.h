// SPDX-License-Identifier: GPL-2.0-or-later
// Path and folder services. Paths are wide strings; a folder that gets names
// joined to it keeps its trailing separator, so joining is concatenation.
#pragma once
#include <cstdint>
#include <string>

#include "sys/status.h"

namespace mox::sys {

#ifdef _WIN32
inline constexpr wchar_t kPathSeparator = L'\\';
inline constexpr const wchar_t* kNullDevice = L"NUL";
#else
inline constexpr wchar_t kPathSeparator = L'/';
inline constexpr const wchar_t* kNullDevice = L"/dev/null";
#endif

// The system's "is a folder" error, for a file name that a folder holds.
#ifdef _WIN32
inline constexpr t_SystemError kFolderInTheWay{336};  // ERROR_DIRECTORY_NOT_SUPPORTED
#else
inline constexpr t_SystemError kFolderInTheWay{21};   // EISDIR
#endif

// The calling thread's last system error: GetLastError on Windows, errno on
// POSIX. Read it right after the call that failed.
t_SystemError LastSystemError();

// True when anything (a file, a folder) exists at the path. A dangling
// symbolic link on POSIX counts as existing, as it occupies the name.
bool PathExists(const std::wstring& path);

// The path made absolute against the current folder, with "." resolved and
// repeated separators made one. ".." follows the system's rule: on POSIX the
// path up to it is resolved by the system when it exists ("a/link/.." is the
// folder above the link's target), else by the text; Windows resolves it by
// the text ("a\\link\\.." is "a"). Empty stays empty.
std::wstring AbsolutePath(const std::wstring& path);

// True when the path names a folder (a link to one counts on POSIX).
bool PathIsFolder(const std::wstring& path);
// True when the path names a plain file (a link to one counts on POSIX): not
// a folder, a FIFO or a device.
bool PathIsRegularFile(const std::wstring& path);
// Ok when anything exists at the path (as PathExists), else the system's
// error: "no such file" or why the path cannot be followed (a folder on the
// way that cannot be searched, a name too long).
t_SystemError PathError(const std::wstring& path);
// Whether a system error says that nothing is at the path (on Windows also
// that a folder on the way is missing).
inline bool IsNoSuchFile(t_SystemError error) {
#ifdef _WIN32
  return error.Code() == 2 || error.Code() == 3;  // ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND
#else
  return error.Code() == 2;  // ENOENT
#endif
}

// Removes a folder and everything in it, silently and permanently. `folder`
// ends with the separator. Returns Ok on success, a failure code with the top
// bit set (an HRESULT on Windows; 0x8007xxxx with the errno on POSIX) on
// failure.
// On Windows `use_file_operation` selects the shell's file-operation object
// (Windows 7 and later) instead of the older shell function. On POSIX it is
// ignored; a symbolic link inside the tree is removed as a link, never
// followed, and a link standing at `folder` itself is removed as a link.
t_SystemError RemoveFolderTree(const std::wstring& folder, bool use_file_operation);

// The following return Ok or the system error code.
t_SystemError CreateFolder(const std::wstring& path);
t_SystemError MakeHardLink(const std::wstring& link, const std::wstring& existing);
// Gives the source file a second name `link` without touching the file: a
// hard link to the file `source` names (on POSIX a symbolic link at `source`
// is followed). On POSIX, where the system refuses the hard link (a file of
// another user under protected hard links, another file system, no hard
// links there), an absolute symbolic link to the source instead.
t_SystemError LinkSourceFile(const std::wstring& link, const std::wstring& source);
// Checks that a file can be created at `path` without creating it there: a
// file under a name of the same length that no other writer uses is created
// in its folder and removed again. Ok when the name can hold a file, including
// when a file already stands there (which is left alone); a folder there
// gives kFolderInTheWay; else the system error.
t_SystemError ProbeFileName(const std::wstring& path);
t_SystemError DeleteFilePath(const std::wstring& path);
// Renames `from` to `to`, replacing a file at `to` in one step.
t_SystemError RenameReplacing(const std::wstring& from, const std::wstring& to);

// Copies the file `from` to a new file `to` (which must not exist: another
// writer's file is never taken over) and flushes it to the disk before
// returning, so that a rename over a result afterwards never leaves a file
// whose bytes are still on their way. A file left half written by a failure
// is removed. Ok or the system error.
t_SystemError CopyToNewFile(const std::wstring& from, const std::wstring& to);
// The time the file at `path` was last written, in the system's own units
// (comparable between files of one system only); false when it cannot be
// read.
bool LastWriteTime(const std::wstring& path, int64_t& time);

// When the file at `path` last changed, for telling whether a file made from
// it is newer: its last-write time, unless that lies ahead of the clock (a
// clock set wrong, a time set by hand), when the time the system itself saw
// the file change (its status change on POSIX, its creation on Windows) if
// that is earlier. False when it cannot be read.
bool SourceChangeTime(const std::wstring& path, int64_t& time);

// How many seconds ago the file at `path` was last written (negative for a
// time ahead of the clock); false when it cannot be read.
bool SecondsSinceLastWrite(const std::wstring& path, int64_t& seconds);

// HRESULT_FROM_WIN32-style failure code for a system error.
inline t_SystemError FailureCodeFromError(uint32_t error) {
  if (error == 0) error = 0xFFFF;  // never report success for a failure
  return t_SystemError(0x80070000u | (error & 0xFFFFu));
}

}  // namespace mox::sys
