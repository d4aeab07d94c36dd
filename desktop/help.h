// SPDX-License-Identifier: GPL-2.0-or-later
// kivra-encoder's own options: --help and --version, answered before any
// window or hand-over.
#pragma once
#include <optional>

// The exit code when the command line asks for the help text or the version
// (printed to standard output); nothing when it names paths to queue. Only
// the arguments before a "--" are looked at.
std::optional<int> AnswerInformationOption(int argc, char** argv);
