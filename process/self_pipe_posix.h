// SPDX-License-Identifier: GPL-2.0-or-later
// Pieces the POSIX runner files share: self-pipes, and the one that a SIGCHLD
// handler writes, for kernels without process descriptors. Descriptors are
// owned by sys::t_Fd.
#pragma once
#include "sys/fd_posix.h"

namespace mox::process {

// A pipe that both ends of are non-blocking and closed on exec; false when it
// cannot be made.
bool MakeSelfPipe(sys::t_Fd& read_end, sys::t_Fd& write_end);

// Reads whatever a self-pipe holds; returns whether it held anything.
bool DrainPipe(int fd);

// The reading end of a process-wide pipe that receives a byte whenever a child
// process ends (a SIGCHLD handler, installed on the first call, writes it).
// -1 when the pipe cannot be made.
int ChildEndedDescriptor();

}  // namespace mox::process
