// SPDX-License-Identifier: GPL-2.0-or-later
// The tool set's entry on POSIX: arguments are bytes (UTF-8 names pass
// unchanged); the executable's own name comes from /proc/self/exe.
#include <climits>
#include <string>
#include <unistd.h>

#include "tools/toolset/tools.h"

namespace {

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExecutableName() {
  char buffer[PATH_MAX];
  const ssize_t got = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return got > 0 ? BaseName(std::string(buffer, static_cast<size_t>(got))) : std::string();
}

}  // namespace

#ifdef __SANITIZE_ADDRESS__
// libx264 leaves what it allocated behind when it refuses to open an
// encoder (its settings or its statistics do not fit). The tool exits right
// after; the sanitizer builds must not bury the encoder's reason under a
// leak report, nor turn the exit code into the leak checker's. Every block
// libx264 allocates comes from its x264_malloc; the shared library (a build
// without the static media libraries) is named as well.
//
// AviSynth, loaded at run time for scripts, is not the tool's code: it frees
// some arrays with the plain delete (ColorBars' buffer, allocated by
// new[]), which the sanitizer's allocator would stop the tool for, and what
// it keeps until the process ends is not a leak of the tool's.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:x264_malloc\nleak:libx264.so\nleak:libavisynth.so\n";
}
extern "C" const char* __asan_default_options() { return "alloc_dealloc_mismatch=0"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

int main(int argc, char** argv) {
  mox::toolset::t_Args args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return mox::toolset::RunToolset(args, argc > 0 ? BaseName(argv[0]) : std::string(), ExecutableName());
}
