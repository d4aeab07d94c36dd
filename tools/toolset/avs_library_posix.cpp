// SPDX-License-Identifier: GPL-2.0-or-later
// AviSynth+ on POSIX systems: libavisynth.so through the dynamic loader.
#include <dlfcn.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "tools/toolset/avs_library.h"

namespace mox::toolset::avs {

const char* t_Library::Name() { return "libavisynth.so"; }

bool t_Library::Open(std::string& error) {
  dlerror();
  handle_ = dlopen(Name(), RTLD_NOW | RTLD_LOCAL);
  if (handle_) return true;
  const char* why = dlerror();
  error = std::string("AviSynth is not installed (") + (why ? why : Name()) + ")";
  return false;
}

void* t_Library::Symbol(const char* name) const { return dlsym(handle_, name); }

void t_Library::Close() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
}

bool LegacyScriptPath(const std::string& path, std::string& legacy) {
  legacy = path;
  return true;
}

void LimitMemory() {
#if defined(__SANITIZE_ADDRESS__)
  // The address sanitizer's shadow memory takes terabytes of address space:
  // the sanitizer builds run unbounded.
  return;
#endif
  // Half the machine's memory, and at least 4 GiB (address space, which
  // counts every thread's stack and every reservation as well): a script
  // that asks for more fails to allocate, and says so, before the system
  // has to choose a process to kill.
  const long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return;
  const rlim_t half = static_cast<rlim_t>(pages) / 2 * static_cast<rlim_t>(page_size);
  const rlim_t floor = rlim_t{4} << 30;
  const rlim_t limit = half > floor ? half : floor;
  rlimit current{};
  if (getrlimit(RLIMIT_AS, &current) != 0) return;
  if (current.rlim_cur != RLIM_INFINITY && current.rlim_cur <= limit) return;
  rlimit bounded = current;
  bounded.rlim_cur = limit;
  setrlimit(RLIMIT_AS, &bounded);
}

namespace {

// Written by the signal handler: only what write() needs, set up before.
char crash_line[2048];
size_t crash_line_length = 0;
// A stack of its own for the handler: a script that recursed without end
// has used up the thread's.
alignas(16) char crash_stack[64 * 1024];

void OnCrash(int) {
  // SA_RESETHAND has put the default action back: returning lets the fault
  // happen again and end the process as it would have ended.
  ssize_t ignored = write(STDERR_FILENO, crash_line, crash_line_length);
  (void)ignored;
}

}  // namespace

void SayOnCrash(const std::string& line) {
  crash_line_length = std::min(line.size(), sizeof crash_line - 1);
  std::memcpy(crash_line, line.data(), crash_line_length);
  crash_line[crash_line_length++] = '\n';
  stack_t stack{};
  stack.ss_sp = crash_stack;
  stack.ss_size = sizeof crash_stack;
  if (sigaltstack(&stack, nullptr) != 0) return;
  struct sigaction action {};
  action.sa_handler = OnCrash;
  action.sa_flags = SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) sigaction(signal, &action, nullptr);
}

}  // namespace mox::toolset::avs
