#include "cli/console.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <unistd.h>

#include <vector>

#include "sys/text.h"

namespace cli {
namespace {

std::atomic<bool>* g_stop_requested = nullptr;

void OnStopSignal(int) {
  if (g_stop_requested) g_stop_requested->store(true);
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

}  // namespace

bool IsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void Print(std::wstring_view text) { Write(stdout, g_stdout_gone, text); }
void PrintError(std::wstring_view text) { Write(stderr, g_stderr_gone, text); }

void InstallStopHandler(std::atomic<bool>& requested) {
  g_stop_requested = &requested;
  struct sigaction action{};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);  // the terminal closed
}

void SleepMilliseconds(unsigned milliseconds) {
  timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // A signal cuts the sleep short; the loop looks at the stop flag anyway.
  nanosleep(&remaining, &remaining);
}

}  // namespace cli

int main(int argc, char** argv) {
  cli::CatchBrokenPipes();  // before anything is printed
  std::vector<std::wstring> args;
  for (int i = 0; i < argc; ++i) args.push_back(mox::sys::FromSystemName(argv[i]));
  return RunCli(argc, args.data());
}
