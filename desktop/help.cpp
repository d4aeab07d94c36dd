// SPDX-License-Identifier: GPL-2.0-or-later
#include "desktop/help.h"

#include <cstdio>
#include <cstring>

#include "sys/version.h"

namespace {

// Reads the arguments from the left and answers the first --help, -h or --version it meets with
// text on standard output and exit code 0; with none before a "--" it prints nothing and returns
// no code.
const char kHelp[] =
    "Usage: kivra-encoder [OPTION]... [PATH]...\n"
    "\n"
    "Opens the queue window of Kivra Encoder, with every clip (AVI file or\n"
    "AviSynth script) named on the command line queued once for each ticked\n"
    "preset; folders are searched through. When the window is already open, the\n"
    "paths are handed to it and this start ends at once.\n"
    "\n"
    "  --help     print this text and exit\n"
    "  --version  print the program's name and version and exit\n"
    "  --         every argument after this is a path\n"
    "\n"
    "Presets come from \"Kivra Encoder.config.xml\" beside the program, else from\n"
    "the built-in default. Results are MP4 files beside each clip, named after it\n"
    "with the preset's suffix.\n";

}  // namespace

// Starts at 1, past the program's own name. `clip.avi --version --help` prints the version alone;
// `-- --help` ends the loop at once, so a file called --help can still be named.
std::optional<int> AnswerInformationOption(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) break;
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("kivra-encoder %ls\n", KE_VERSION_TEXT);
      return 0;
    }
  }
  return std::nullopt;
}
