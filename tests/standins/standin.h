// SPDX-License-Identifier: GPL-2.0-or-later
// Shared pieces of the Windows stand-ins: small console programs that accept
// the command lines of the outside tools, write placeholder files where the
// real tools write media, and let tests make a named tool fail.
//
// Environment:
//   KE_STANDIN_FAIL=<tool>:<code>[,<tool>:<code>...]  the named tool ("x264",
//       "x264_10", "naac", "m4bx", "makeAVIS"; letter case and ".exe" do not
//       matter) exits with <code> without writing its files.
//   KE_STANDIN_DELAY_MS=<n>  the x264 stand-in waits n ms after each status
//       line (default 20), so that a run can be watched, paused or aborted.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sys/text.h"

namespace mox::standin {

using t_Args = std::vector<std::wstring>;

// The tool's name for messages and for KE_STANDIN_FAIL ("x264_10").
extern const wchar_t* const kToolName;

// Makes standard error unbuffered (a MinGW program's stderr is fully
// buffered when it is a pipe) and returns the code KE_STANDIN_FAIL asks for
// this tool, or -1.
int Start();

// "<tool>: <text>" and a line feed on standard error.
void Complain(const std::wstring& text);

using mox::sys::ToUtf8;
bool FileExists(const std::wstring& path);
bool ReadWholeFile(const std::wstring& path, std::string& bytes);
// Writes the file beside its place and renames it over the old one, so a
// failure never leaves half a file. Complains and returns false on failure.
bool WriteWholeFile(const std::wstring& path, const std::string& bytes);

// Placeholder content: a first line naming the tool and what the file
// stands for, then the arguments it was given, one per line.
std::string Placeholder(const std::string& what, const t_Args& args);

// One MP4 box of `type` around `body`.
std::string Mp4Box(const char* type, const std::string& body);

// Placeholder text as an MP4 file of the simplest shape the program keeps as
// a result: a file type box, the text as the media data, and a movie box
// with one video track of one sample.
std::string Mp4Placeholder(const std::string& text);

unsigned DelayMilliseconds();

}  // namespace mox::standin
