#pragma once
// Whether the program at gProgramPath is running, asking the user to close it.
#include "win/types.h"

#include <string_view>

// Scans the processes listed in the folder `procRoot` (the system's is
// "/proc"): 1 when one of them runs gProgramPath, 0 when none does, -1 when
// the list cannot be read.
int FindProgramProcess(const char* procRoot);

// While the program runs, asks the user to close it: 0 when it is not running
// (or cannot be checked), 1 when the user chose Cancel. Falls back on the
// windows the platform can see when the process list cannot be read.
int CheckProgramRunning(const char* procRoot);

// The fallback: looks for a top-level window made by the program.
int CheckRunningByWindows();
win::BOOL FindProgramWindowProc(win::HWND window, win::LPARAM unused);

// True when the text names the program file.
bool IsProgramPath(std::string_view path);
