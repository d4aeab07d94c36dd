// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/command.h"

namespace ke_test {

// The Windows tests never run outside media programs: they use the build's
// own stand-in tools.
t_CommandResult RunCommand(const std::vector<std::string>&) { return {}; }
bool HaveProgram(const std::string&) { return false; }

}  // namespace ke_test
