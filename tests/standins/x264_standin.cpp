// SPDX-License-Identifier: GPL-2.0-or-later
// Stand-in for x264.exe and x264_10.exe (built with KE_STANDIN_TEN_BIT): takes
// the video stage's command line, prints x264-style status lines ended by
// "\r" on standard error, and writes the --stats file and the --output file
// (not for NUL) as placeholders. The input, named last, must exist.
#include <cstdio>
#include <cstring>
#include <windows.h>

#include "tests/standins/standin.h"

namespace mox::standin {
#ifdef KE_STANDIN_TEN_BIT
const wchar_t* const kToolName = L"x264_10";
#else
const wchar_t* const kToolName = L"x264";
#endif
}  // namespace mox::standin

using namespace mox::standin;

namespace {

void Status(const char* text) { std::fwrite(text, 1, std::strlen(text), stderr); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int fail = Start();
  const t_Args args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::wstring output, stats;
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == L"--output" || args[i] == L"-o") output = args[++i];
    else if (args[i] == L"--stats") stats = args[++i];
  }
  if (args.empty() || output.empty()) {
    Complain(L"usage: x264 [options] --output FILE INPUT");
    return 1;
  }
  const std::wstring& input = args.back();
  if (!FileExists(input)) {
    Complain(L"[error]: could not open input file '" + input + L"'");
    return 1;
  }

  const unsigned delay = DelayMilliseconds();
  Status("[info]: indexing input file [50.0%]\r");
  const int frames = 100;
  for (int done = 10; done <= frames; done += 10) {
    Sleep(delay);
    char line[128];
    std::snprintf(line, sizeof line, "[%5.1f%%] %d/%d frames, 20.00 fps, 500.00 kb/s, eta 0:00:%02d  \r",
                  100.0 * done / frames, done, frames, (frames - done) / 20);
    Status(line);
  }
  if (fail >= 0) return fail;

  const t_Args& all = args;
#ifdef KE_STANDIN_TEN_BIT
  const std::string depth = "10-bit";
#else
  const std::string depth = "8-bit";
#endif
  if (!stats.empty() && !WriteWholeFile(stats, Placeholder("encoder statistics", all))) return 1;
  const bool null_device = _wcsicmp(output.c_str(), L"NUL") == 0 || output == L"/dev/null";
  if (!null_device && !WriteWholeFile(output, Mp4Placeholder(Placeholder(depth + " H.264 video", all)))) return 1;
  Status("\nencoded 100 frames, 20.00 fps, 500.00 kb/s\n");
  return 0;
}
