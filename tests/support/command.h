// SPDX-License-Identifier: GPL-2.0-or-later
// Running outside programs (ffmpeg, ffprobe) from tests, without a shell:
// arguments go to the program exactly as given.
#pragma once
#include <string>
#include <vector>

namespace ke_test {

struct t_CommandResult {
  int exit_code = -1;  // -1 when the program could not be run
  std::string output;  // standard output and standard error together
};

t_CommandResult RunCommand(const std::vector<std::string>& argv);

// Whether a program can be found through PATH.
bool HaveProgram(const std::string& name);

}  // namespace ke_test
