// Feeds arbitrary bytes to the probe as a file. The probe must never crash,
// never raise, and report only what it can have found.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "intake/probe.h"
#include "sys/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder != nullptr ? folder : "/tmp") + "/ke_probe_fuzz_" + std::to_string(getpid()) + ".avi";
  }();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  for (bool wrapper : {false, true}) {
    const t_SourceInfo info = ProbeSource(mox::sys::FromUtf8(path), wrapper);
    // A file of 192 bytes or less is never walked.
    if (size <= 192 && (info.width | info.height | info.rate | info.rate_scale | info.video_supported |
                        info.has_audio) != 0) {
      std::abort();
    }
  }
  return 0;
}
