// SPDX-License-Identifier: GPL-2.0-or-later
// A small program for the runner's tests and benchmark. Its options run in
// order:
//   --pid FILE           writes its process id into FILE
//   --write FILE TEXT    writes TEXT into FILE
//   --status N MS        prints N encoder status lines, one every MS ms, each
//                        ending in a carriage return, alternately on standard
//                        error and standard output
//   --sleep MS           waits
//   --child ARGS --end   starts itself with ARGS as a child of its own, which
//                        dies with it (POSIX: as the adapters' encoders do)
//   --orphan ARGS --end  the same, but the child outlives it unless the runner
//                        ends it
//   --launch ARGS --end  starts itself with ARGS through the runner
//   --spin FILE          counts forever, writing the count into FILE
//   --chatty             prints status lines forever, as fast as it can
//   --args FILE REST     writes every argument after FILE into FILE, each
//                        ended by a zero byte (UTF-8), and stops reading options
//   --exit CODE          ends with CODE (a signed number)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "process/child_process.h"
#include "process/command_line.h"
#include "sys/module.h"
#include "sys/text.h"
#include "tests/process/tool/tool_os.h"

namespace ke_test_tool {
namespace {

void WriteText(const std::wstring& path, const std::string& text) {
  if (std::FILE* file = OpenFile(path, L"wb")) {
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
}

// One status line in one write, so that a reader never sees half of one
// unless it reads while the write is under way.
void PrintStatus(unsigned done, unsigned total, std::FILE* stream) {
  const double percent = total ? 100.0 * done / total : 100.0;
  char line[128];
  const int length = std::snprintf(
      line, sizeof line, "[%5.1f%%] %u/%u frames, 24.00 fps, 812.50 kb/s, eta 0:00:01  \r", percent,
      done, total);
  if (length > 0) std::fwrite(line, 1, static_cast<size_t>(length), stream);
}

// The arguments from `i` up to "--end" (which is consumed).
std::vector<std::wstring> Group(const std::vector<std::wstring>& arguments, size_t& i) {
  std::vector<std::wstring> group;
  while (i < arguments.size() && arguments[i] != L"--end") group.push_back(arguments[i++]);
  if (i < arguments.size()) ++i;
  return group;
}

[[noreturn]] void Spin(const std::wstring& path) {
  std::FILE* file = OpenFile(path, L"wb");
  for (unsigned long long count = 1;; ++count) {
    if (file) {
      std::fseek(file, 0, SEEK_SET);
      std::fprintf(file, "%020llu", count);
      std::fflush(file);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

[[noreturn]] void Chatty() {
  for (unsigned done = 0;; done = (done + 1) % 100000) PrintStatus(done, 100000, stderr);
}

}  // namespace

int ToolMain(const std::vector<std::wstring>& arguments) {
  // Output must arrive while the tool runs, not when it ends.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  // A child started through the runner lives as long as this program.
  static mox::process::t_ChildProcess launched;

  int exit_code = 0;
  size_t i = 0;
  auto next = [&]() -> std::wstring { return i < arguments.size() ? arguments[i++] : L""; };
  while (i < arguments.size()) {
    const std::wstring option = next();
    if (option == L"--pid") {
      WriteText(next(), std::to_string(OwnProcessId()));
    } else if (option == L"--write") {
      const std::wstring path = next();
      WriteText(path, mox::sys::ToUtf8(next()));
    } else if (option == L"--status") {
      const unsigned total = static_cast<unsigned>(std::stoul(next()));
      const unsigned pace = static_cast<unsigned>(std::stoul(next()));
      for (unsigned done = 1; done <= total; ++done) {
        PrintStatus(done, total, done % 2 ? stderr : stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(pace));
      }
    } else if (option == L"--sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stoul(next())));
    } else if (option == L"--child") {
      if (!StartOwnChild(Group(arguments, i), true)) return 90;
    } else if (option == L"--orphan") {
      if (!StartOwnChild(Group(arguments, i), false)) return 90;
    } else if (option == L"--launch") {
      std::wstring command_line;
      for (const std::wstring& argument : Group(arguments, i)) {
        command_line += L' ' + mox::process::QuoteArgument(argument);
      }
      const std::wstring self = mox::sys::ProgramFolder() + PROGRAM_FILE_NAME;
      if (launched.Launch(self, command_line, false, false).Failed()) return 91;
    } else if (option == L"--spin") {
      Spin(next());
    } else if (option == L"--chatty") {
      Chatty();
    } else if (option == L"--args") {
      const std::wstring path = next();
      std::string record;
      while (i < arguments.size()) record += mox::sys::ToUtf8(next()) + '\0';
      WriteText(path, record);
    } else if (option == L"--exit") {
      exit_code = std::stoi(next());
    } else {
      std::fprintf(stderr, "unknown option %s\n", mox::sys::ToUtf8(option).c_str());
      return 99;
    }
  }
  return exit_code;
}

}  // namespace ke_test_tool
