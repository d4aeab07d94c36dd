// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/console.h"

#include <cerrno>
#include <csignal>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "process/stop_signals.h"
#include "sys/text.h"

namespace cli {
namespace {

t_TerminalRequests* g_terminal_requests = nullptr;
const mox::process::t_WakeSource* g_wake = nullptr;

// The terminal's signals (the stop signals are process/'s): an atomic flag
// and one write to the wake pipe.
void OnTerminalSignal(int signal_number) {
  if (g_terminal_requests) {
    (signal_number == SIGTSTP ? g_terminal_requests->suspend : g_terminal_requests->resized).store(true);
  }
  if (g_wake) g_wake->Notify();
}

// A reader that went away (`| head -1`) must not end the program while a
// tool works in its workspace: the signal is caught and does nothing, the
// write fails with EPIPE, and that stream is not written to again. A caught
// signal, unlike an ignored one, is not passed on to the tools.
void OnBrokenPipe(int) {}

bool g_stdout_gone = false;
bool g_stderr_gone = false;

void Write(FILE* stream, bool& gone, std::wstring_view text) {
  if (gone) return;
  const std::string bytes = mox::sys::ToUtf8(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::fflush(stream);
  if (std::ferror(stream)) {
    if (errno == EPIPE) gone = true;
    std::clearerr(stream);
  }
}

void CatchBrokenPipes() {
  struct sigaction action{};
  action.sa_handler = OnBrokenPipe;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}

void Catch(int signal_number, void (*handler)(int)) {
  struct sigaction action{};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

bool IsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void Print(std::wstring_view text) { Write(stdout, g_stdout_gone, text); }
void PrintError(std::wstring_view text) { Write(stderr, g_stderr_gone, text); }

void PrintBytes(std::string_view bytes) {
  if (g_stdout_gone) return;
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
  if (std::ferror(stdout)) {
    if (errno == EPIPE) g_stdout_gone = true;
    std::clearerr(stdout);
  }
}

void InstallStopHandler(std::atomic<bool>& requested, const mox::process::t_WakeSource& wake) {
  mox::process::InstallStopSignals(wake, &requested);
}

void InstallTerminalHandlers(t_TerminalRequests& requests, const mox::process::t_WakeSource& wake) {
  g_terminal_requests = &requests;
  g_wake = &wake;
  Catch(SIGTSTP, OnTerminalSignal);
  Catch(SIGWINCH, OnTerminalSignal);
}

size_t TerminalWidth() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

void SuspendSelf() { raise(SIGSTOP); }

}  // namespace cli

int main(int argc, char** argv) {
  cli::CatchBrokenPipes();  // before anything is printed
  std::vector<std::wstring> args;
  for (int i = 0; i < argc; ++i) args.push_back(mox::sys::FromSystemName(argv[i]));
  return RunCli(argc, args.data());
}
