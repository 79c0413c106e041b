#pragma once
// What the player needs of a score view.
#include "win/types.h"

class ScoreView;

// The view's window, or null for no view.
win::HWND ScoreViewWindow(ScoreView* view);
