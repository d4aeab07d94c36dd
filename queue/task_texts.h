// The texts a front-end shows for one task: its status cell and its tip.
#pragma once
#include <string>

class t_Task;

// The state's word (texts 111 to 115); paused, processing and failed tasks
// add their progress: "processing ( 37% )".
std::wstring StatusText(const t_Task& task);

// Lines joined by line feeds, each a label (ending in a tab, so the values
// line up) and a value: the source; the result of a done task; the start of
// a started task; the finish of a finished task; the stage of a running one
// or the error of a failed one. Times in local time, "%Y.%m.%d %X".
std::wstring InfoTipText(const t_Task& task);
