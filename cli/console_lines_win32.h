// SPDX-License-Identifier: GPL-2.0-or-later
// The console program's Windows pieces that tests reach: the answer to the
// console's control events and the line clearing of a console that does not
// understand escape sequences.
#pragma once
#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace cli {

// The console's control handler. Ctrl+C and Ctrl+Break ask the main loop to
// stop and return at once. Closing the console, logging off and shutting down
// end the process as soon as the handler returns: so it asks the same and then
// never returns, and the process ends when the main loop has stopped the
// running tool, removed its workspace and returned (or when the system's time
// for the handler is up).
BOOL WINAPI OnConsoleControl(DWORD event);

// `text` with each "erase to the end of the line" escape (ESC [ K) made of
// what every console understands: a carriage return, blanks over the line's
// `columns` − 1 cells (the last one would wrap), a carriage return, and the
// part of the line written before the escape. `columns` 0: 80.
std::wstring ClearLinesWithBlanks(std::wstring_view text, size_t columns);

}  // namespace cli
