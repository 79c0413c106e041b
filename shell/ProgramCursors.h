#pragma once
// The cursors the program loads once from its resources at start-up and
// frees at exit. Some have globals of their own where the code that uses
// them lives (gPointCursor, gPenCursor, gPenCursorMirrored, gSizeNSCursor);
// the tool cursors the score view chooses from are found by resource id.
#include "win/window.h"

extern win::HCURSOR gSizeWECursor;
extern win::HCURSOR gMoveCursor;
extern win::HCURSOR gGrabCursor;
extern win::HCURSOR gStaffLinesCursor;
extern win::HCURSOR gZoomCursor;
extern win::HCURSOR gWaitCursor;

// Loads every cursor in the order the program lists them; 1 when all came.
int LoadProgramCursors();
// Destroys the loaded cursors and clears their globals.
void FreeProgramCursors();
// A loaded cursor by its resource id; null when it is not one of them or
// has not been loaded.
win::HCURSOR ProgramCursor(int id);
