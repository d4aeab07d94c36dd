// SPDX-License-Identifier: GPL-2.0-or-later
// A tool's start to its exit, doing nothing: each tool of two builds of the
// tool set started with an argument that makes it print its help or its
// usage line and exit, as posix_spawn and waitpid see it. Side by side in
// one run, interleaved:
//   start_bench FOLDER-A FOLDER-B [benchmark options]
// (bench/startup/compare.sh passes the statically linked build's bin/ and
// the one linked against the shared libraries). The tool's output goes to
// /dev/null. Besides the wall time, "tool_cpu_ms" is the processor time the
// tool itself spent per start (user and system, from wait4): on a busy
// machine the wall time includes waiting for a processor, this does not.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct t_Start {
  const char* tool;
  std::vector<std::string> args;
};

// What each tool does with these: x264.exe and x264_10.exe print their help,
// naac.exe and m4bx.exe refuse an empty command line, makeAVIS.exe refuses
// every script.
const t_Start kStarts[] = {
    {"x264.exe", {"--help"}},
    {"x264_10.exe", {"--help"}},
    {"naac.exe", {}},
    {"m4bx.exe", {}},
    {"makeAVIS.exe", {}},
};

double Milliseconds(const timeval& time) { return time.tv_sec * 1e3 + time.tv_usec / 1e3; }

// Starts PATH with ARGS and waits for it; returns its exit code (-1: it did
// not start or did not exit) and adds its processor time to *CPU_MS.
int StartAndWait(const std::string& path, const std::vector<std::string>& args, double* cpu_ms) {
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return -1;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return -1;
  *cpu_ms += Milliseconds(usage.ru_utime) + Milliseconds(usage.ru_stime);
  return WEXITSTATUS(status);
}

void StartTool(benchmark::State& state, const std::string& path, const std::vector<std::string>& args) {
  // The exit code of the first start must be a tool's own (0, 1 or 2): a
  // program that did not start at all must not be timed as a fast one.
  double cpu_ms = 0;
  const int first = StartAndWait(path, args, &cpu_ms);
  if (first < 0 || first > 2) {
    state.SkipWithError(("did not run: " + path).c_str());
    return;
  }
  cpu_ms = 0;
  for (auto _ : state) benchmark::DoNotOptimize(StartAndWait(path, args, &cpu_ms));
  state.counters["tool_cpu_ms"] = benchmark::Counter(cpu_ms, benchmark::Counter::kAvgIterations);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: start_bench FOLDER-A FOLDER-B [benchmark options]\n");
    return 2;
  }
  for (int folder = 1; folder <= 2; ++folder) {
    const std::string label = folder == 1 ? "a" : "b";
    for (const t_Start& start : kStarts) {
      const std::string path = std::string(argv[folder]) + "/" + start.tool;
      benchmark::RegisterBenchmark(("Start/" + label + "/" + start.tool).c_str(), StartTool, path, start.args)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
