#pragma once
// Snapping the mouse pointer to the staff steps of the staff under it.
#include "win/types.h"

class ScoreView;

// Reads the pointer, optionally moves the view's location to it, and
// moves the pointer onto the nearest staff step at or toward the staff's
// line; 0 (nothing done) during an off-screen rendering, else 1.
int SnapMouseToStaffStep(ScoreView* view, win::HWND window, int setLocation);
