#pragma once
// Snapping the mouse pointer to the staff steps of the staff under it.
#include "win/types.h"

class ScoreView;

// Reads the pointer, optionally moves the view's location to it, and
// moves the pointer onto the staff step at or toward the staff's line
// (small moves add up until they reach the next step); only tracks while a
// note-entry press is held or zoomed far in; 0 (nothing done) during an
// off-screen rendering, else 1.
int SnapMouseToStaffStep(ScoreView* view, win::HWND window, int setLocation);
// The next snap starts again at the pointer, with no small moves pending.
void ForgetStaffStepSnap();
