// SPDX-License-Identifier: GPL-2.0-or-later
// What one scheduler tick costs the thread that ticks while the video stage's
// tool runs: the zero wait, the available count, the read of exactly that
// much, and the parse, as the progress reader does them.
//   Tick/FullPipe    the chatty tool has filled the pipe and waits on it (the
//                    most a tick ever reads)
//   Tick/BackToBack  ticks without pause while the chatty tool writes
//   Tick/QuietTool   the tool runs but prints nothing (nothing to read)
//   Launch           the stage step that starts a tool
// Each reports the mean and, as "max_us", the slowest single tick: a call that
// blocked would show there.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "process/child_process.h"
#include "process/command_line.h"
#include "sys/module.h"

namespace {

using mox::process::t_ChildProcess;
using Clock = std::chrono::steady_clock;

std::wstring ToolPath() { return mox::sys::ProgramFolder() + KE_TEST_TOOL_FILE; }

struct t_TickResult {
  size_t bytes = 0;
  bool found = false;
};

t_TickResult Tick(t_ChildProcess& child) {
  t_TickResult result;
  if (child.Poll() != mox::process::t_WaitResult::Running) return result;
  const size_t available = child.Available();
  if (available == 0) return result;
  std::vector<char> buffer(available + 1, '\0');
  result.bytes = child.Read(buffer.data(), available);
  int32_t percentage = 0;
  std::wstring line;
  result.found = mox::process::ParseProgress(buffer.data(), result.bytes, percentage, line);
  benchmark::DoNotOptimize(percentage);
  return result;
}

// Runs `wait` untimed before each tick, then times the tick alone.
template <class Wait>
void RunTicks(benchmark::State& state, const std::wstring& arguments, Wait wait) {
  t_ChildProcess child;
  if (child.Launch(ToolPath(), arguments, true, false).Failed()) {
    state.SkipWithError("the test tool did not start");
    return;
  }
  double slowest = 0, bytes = 0, found = 0;
  for (auto _ : state) {
    wait(child);
    const auto start = Clock::now();
    const t_TickResult result = Tick(child);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    slowest = std::max(slowest, seconds);
    bytes += static_cast<double>(result.bytes);
    found += result.found ? 1 : 0;
  }
  state.counters["max_us"] = slowest * 1e6;
  state.counters["bytes_per_tick"] = benchmark::Counter(bytes, benchmark::Counter::kAvgIterations);
  state.counters["found_ratio"] = benchmark::Counter(found, benchmark::Counter::kAvgIterations);
  child.Terminate();
  child.Collect();
}

void FullPipe(benchmark::State& state) {
  // The pipe holds 64 KiB on Linux; wait until the tool has nearly filled it.
  RunTicks(state, L" --chatty", [](t_ChildProcess& child) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (child.Available() < 60000 && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
}

void BackToBack(benchmark::State& state) {
  RunTicks(state, L" --chatty", [](t_ChildProcess&) {});
}

void QuietTool(benchmark::State& state) {
  RunTicks(state, L" --sleep 600000", [](t_ChildProcess&) {});
}

// Launch is a stage's step too: from the call to the tool running its own
// code (the wait for the exec), then Collect of the tool that exited at once.
void LaunchAndCollect(benchmark::State& state) {
  double slowest = 0;
  for (auto _ : state) {
    t_ChildProcess child;
    const auto start = Clock::now();
    const bool launched = child.Launch(ToolPath(), L" --exit 0", true, false).Ok();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    slowest = std::max(slowest, seconds);
    if (!launched) {
      state.SkipWithError("the test tool did not start");
      return;
    }
    while (child.Poll() == mox::process::t_WaitResult::Running) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    child.Collect();
  }
  state.counters["max_us"] = slowest * 1e6;
}

BENCHMARK(LaunchAndCollect)->Name("Launch")->UseManualTime()->Iterations(100);
BENCHMARK(FullPipe)->Name("Tick/FullPipe")->UseManualTime()->Iterations(200);
BENCHMARK(BackToBack)->Name("Tick/BackToBack")->UseManualTime()->MinTime(1.0);
BENCHMARK(QuietTool)->Name("Tick/QuietTool")->UseManualTime()->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
