// SPDX-License-Identifier: GPL-2.0-or-later
// The user's AviSynth, loaded at run time where the system looks for
// libraries (AviSynth.dll by Windows' search order; libavisynth.so by the
// dynamic loader, so LD_LIBRARY_PATH and the system's folders both count),
// never linked and never carried by the tool set.
#pragma once
#include <string>

#include "tools/toolset/avs_api.h"

namespace mox::toolset::avs {

// The loaded library; it stays loaded until the object goes (move-only).
class t_Library {
 public:
  t_Library() = default;
  ~t_Library();
  t_Library(t_Library&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  t_Library& operator=(t_Library&& other) noexcept;
  t_Library(const t_Library&) = delete;
  t_Library& operator=(const t_Library&) = delete;

  // False with "AviSynth is not installed (...)" naming the library looked
  // for and the system's reason; or with "AviSynth is too old ..." when a
  // function of the interface is missing.
  bool Load(t_Api& api, std::string& error);
  // The library's file name as the system looks for it.
  static const char* Name();

 private:
  // The system's part: the library opened (false with the reason), a
  // function's address by name (null when missing), the library closed.
  bool Open(std::string& error);
  void* Symbol(const char* name) const;
  void Close();
  void* handle_ = nullptr;
};

// A path the library's Import takes when it cannot be told that names are
// UTF-8 (an AviSynth older than interface 7): on Windows the system's code
// page or the short name; false when neither can name the file. Elsewhere
// the path itself.
bool LegacyScriptPath(const std::string& path, std::string& legacy);

// Bounds the memory this process may take, so that a script that allocates
// without end fails in words instead of starving the machine.
void LimitMemory();

// From now on a crash of this process (AviSynth does not survive every
// allocation that fails, nor a script function that calls itself without
// end) prints `line` on standard error before the process ends as the crash
// ends it, so that the task says why its tool died.
void SayOnCrash(const std::string& line);

}  // namespace mox::toolset::avs
