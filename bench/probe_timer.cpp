// SPDX-License-Identifier: GPL-2.0-or-later
// Probes a file a number of times in one process and prints the result and
// the mean time of one ProbeSource call in microseconds:
//   probe_timer FILE COUNT
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "intake/probe.h"
#include "sys/text.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::wstring path = mox::sys::FromUtf8(argv[1]);
  const int count = std::atoi(argv[2]);
  t_SourceInfo info;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) info = ProbeSource(path, false);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  std::printf("%ux%u %u/%u supported=%d audio=%d mean_us=%.2f\n", info.width, info.height, info.rate, info.rate_scale,
              info.video_supported, info.has_audio,
              std::chrono::duration<double, std::micro>(elapsed).count() / (count > 0 ? count : 1));
  return info.video_supported ? 0 : 1;
}
