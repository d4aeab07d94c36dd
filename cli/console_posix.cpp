#include "cli/console.h"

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

void Write(FILE* stream, std::wstring_view text) {
  const std::string bytes = mox::sys::ToUtf8(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::fflush(stream);
}

}  // namespace

bool IsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void Print(std::wstring_view text) { Write(stdout, text); }
void PrintError(std::wstring_view text) { Write(stderr, text); }

void InstallStopHandler(std::atomic<bool>& requested) {
  g_stop_requested = &requested;
  struct sigaction action{};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void SleepMilliseconds(unsigned milliseconds) {
  timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // A signal cuts the sleep short; the loop looks at the stop flag anyway.
  nanosleep(&remaining, &remaining);
}

}  // namespace cli

int main(int argc, char** argv) {
  std::vector<std::wstring> args;
  for (int i = 0; i < argc; ++i) args.push_back(mox::sys::FromSystemName(argv[i]));
  return RunCli(argc, args.data());
}
