#pragma once
// The common event handler of a score view: every tool passes it the
// mouse, keyboard and view messages it does not use itself.
#include "win/types.h"

class ScoreView;

// Nonzero when the event was used; 0 for everything while the player plays.
int EditMouseHandler(ScoreView* view, win::HWND window, win::UINT message, win::WPARAM wParam,
                     win::LPARAM lParam);
