// SPDX-License-Identifier: GPL-2.0-or-later
// The extractor program on POSIX: the arguments as given, paths as bytes.
#include "sys/text.h"
#include "tools/wav_extractor/extractor.h"

int main(int argc, char** argv) {
  std::vector<std::wstring> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(mox::sys::FromSystemName(argv[i]));
  // Exit statuses are 8 bits here: a system error code fits, but a code that
  // is a multiple of 256 would read as success, so those become 255.
  const uint32_t code = wav_extractor::Run(arguments);
  return code == 0 ? 0 : (code & 0xFF) != 0 ? static_cast<int>(code & 0xFF) : 255;
}
